/*
 * Loads small tables through MergeRows and checks which rows a Table shows, in what order, with
 * which marks and how they are drawn. Rows are made from the columns and a flat list of cells, and
 * are then handed to SetRows; sorting, filtering and moving work on row indexes that Visible lists
 * in screen order. Passing the rows from before to the next merge is what yields the New, Changed
 * and Gone marks, so the refresh tests chain their row sets in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui/table.h"
#include "tui/text.h"

namespace tui {
namespace {

// name, pool, launched, age (which sorts by launch time, newest first)
std::vector<TableColumn> columns() {
    // AGE takes its order from column 2 and is left out of the comparison, so a node that merely
    // grows older is not marked Changed. Numeric puts 2 before 16, where text order would put "16"
    // first.
    return {{.Title = "NAME"},
            {.Title = "POOL"},
            {.Title = "LAUNCHED"},
            {.Title = "AGE", .SortBy = 2, .SortReversed = true, .Compared = false},
            {.Title = "CPUS", .Numeric = true}};
}

struct Row {
    std::string name, pool, launched, age, cpus;
};

// Lays the rows out as one flat list, five cells to a row in the order of columns(); a cell
// missing or out of place would shift the ones after it. A null previous means a first load, which
// has nothing to compare with.
TableRowsPtr rowsOf(const std::vector<Row>& rows, const TableRows* previous = nullptr) {
    std::vector<std::string> cells;
    for (const Row& r : rows) cells.insert(cells.end(), {r.name, r.pool, r.launched, r.age, r.cpus});
    return MergeRows(columns(), std::move(cells), {}, previous);
}

// web-1 and node-c share a launch date and the pools come in pairs, so the sort tests have ties to
// break. The counts 2, 8, 16 and 100 order differently as text and as numbers.
const std::vector<Row> kRows = {
    {"node-b", "gpu", "2024-01-03", "1d", "16"},
    {"node-a", "cpu", "2024-01-01", "3d", "2"},
    {"web-1", "cpu", "2024-01-02", "2d", "8"},
    {"node-c", "gpu", "2024-01-02", "2d", "100"},
};

std::vector<std::string> shown(const Table& t) {
    std::vector<std::string> out;
    for (int row : t.Visible()) out.emplace_back(t.Rows().Key(row));
    return out;
}

TEST(Table, SortsByTheChosenColumnAndReverses) {
    // Reversing turns the whole order round, ties included. By LAUNCHED the tie reads node-c,
    // web-1 after the name order was flipped nowhere; by AGE, which runs the other way, it reads
    // web-1, node-c, and AGE reversed gives the LAUNCHED order again.
    struct Case {
        int column;
        bool reversed;
        std::vector<std::string> order;
    } cases[] = {
        {0, false, {"node-a", "node-b", "node-c", "web-1"}},
        {0, true, {"web-1", "node-c", "node-b", "node-a"}},
        {1, false, {"node-a", "web-1", "node-b", "node-c"}},  // equal pools in name order
        {2, false, {"node-a", "node-c", "web-1", "node-b"}},
        {3, false, {"node-b", "web-1", "node-c", "node-a"}},  // age: newest launch first
        {3, true, {"node-a", "node-c", "web-1", "node-b"}},
        {4, false, {"node-a", "web-1", "node-b", "node-c"}},  // 2 < 8 < 16 < 100
    };
    for (const Case& c : cases) {
        Table t;
        t.SetRows(rowsOf(kRows));
        t.SetSort(c.column, c.reversed);
        EXPECT_EQ(shown(t), c.order) << "column " << c.column << " reversed " << c.reversed;
    }
}

TEST(Table, FilterFormsMatchWhatTheyName) {
    Table t;
    t.SetRows(rowsOf(kRows));
    t.SetSort(0, true);
    struct Step {
        std::string filter;
        std::vector<std::string> shown;
    } steps[] = {
        {"gpu", {"node-c", "node-b"}},                     // any column, in the sort order
        {"GPU", {"node-c", "node-b"}},                     // case ignored
        {"1", {"web-1", "node-c", "node-b", "node-a"}},    // 1 in a name, a date or a count
        {"10", {"node-c"}},                                // narrowed from the matches of "1"
        {"pool:cpu", {"web-1", "node-a"}},
        {"POOL:cp", {"web-1", "node-a"}},
        {"name:1", {"web-1"}},
        {"!pool:cpu", {"node-c", "node-b"}},
        {"!node", {"web-1"}},
        {"!", {"web-1", "node-c", "node-b", "node-a"}},    // nothing typed yet after "!"
        {"pool:", {"web-1", "node-c", "node-b", "node-a"}},
        {"zone:x", {}},                                    // no such column: plain text
        {"01-02", {"web-1", "node-c"}},
        {"", {"web-1", "node-c", "node-b", "node-a"}},
    };
    // One table takes the steps in order. "10" follows "1" and can start from its matches, while
    // "pool:cpu" after it has to bring back rows that "10" had hidden. The cursor returns to the
    // top match at each step.
    for (const Step& s : steps) {
        t.SetFilter(s.filter);
        EXPECT_EQ(shown(t), s.shown) << s.filter;
        EXPECT_EQ(t.Cursor(), 0) << "the first match is selected";
    }
}

TEST(Table, TheTextAFilterFoundIsHighlighted) {
    Table t;
    t.SetRows(rowsOf(kRows));
    t.SetSize(60, 6);
    // This filter matches the p and u of gpu, so a highlight left behind by it would show at pool
    // + 2, which is checked below.
    t.SetFilter("pool:PU");  // cpu and gpu
    t.SetFilter("pool:GP");
    const Canvas view = t.View();
    const std::vector<std::string> lines = SplitLines(view.PlainText());
    ASSERT_TRUE(lines[1].starts_with("  node-b  gpu")) << view.PlainText();
    // The byte offset serves as the cell column because the line is plain ASCII up to this point.
    const int pool = static_cast<int>(lines[1].find("gpu"));
    auto found = [&](int row, int col) { return (view.StyleAt(row, col).attrs & kUnderline) != 0; };
    EXPECT_TRUE(found(1, pool));
    EXPECT_TRUE(found(1, pool + 1));
    EXPECT_FALSE(found(1, pool + 2)) << "u is not the match";
    EXPECT_FALSE(found(1, pool - 1));
    EXPECT_FALSE(found(1, 2)) << "only in the column named";
    t.SetFilter("!pool:gp");
    EXPECT_FALSE((t.View().StyleAt(1, pool + 1).attrs & kUnderline) != 0) << "a negated filter finds no text";
}

TEST(RowFilter, ReadsTheFormsAgainstTheTitles) {
    const std::vector<std::string> titles = {"NAME", "POOL", "HEAD-ADDRESS"};
    using K = RowFilter::Kind;
    // The fields are the kind, whether it is negated, the column (-1 for no particular one) and
    // the pattern. A substring pattern is lowered in case, a fuzzy one is kept as typed. A prefix
    // counts as a column just when it is a title: "10:15" stays whole, and so does "~pool:x",
    // since the fuzzy form takes no column.
    struct Case {
        std::string typed;
        RowFilter read;
    } cases[] = {
        {"", {}},
        {"Gpu", {K::Substring, false, -1, "gpu"}},
        {"pool:gpu", {K::Substring, false, 1, "gpu"}},
        {"head-address:10.0", {K::Substring, false, 2, "10.0"}},
        {"10:15", {K::Substring, false, -1, "10:15"}},
        {"!pool:gpu", {K::Substring, true, 1, "gpu"}},
        {"!", {}},
        {"~nd1", {K::Fuzzy, false, -1, "nd1"}},
        {"!~Nd", {K::Fuzzy, true, -1, "Nd"}},
        {"~", {}},
        {"~pool:x", {K::Fuzzy, false, -1, "pool:x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRowFilter(c.typed, titles), c.read) << c.typed;
    EXPECT_EQ(FindFolded("Node-A1", "a1"), 5u);
    EXPECT_EQ(FindFolded("node", "nodes"), std::nullopt);
    EXPECT_EQ(FindFolded("", "x"), std::nullopt);
}

TEST(Table, FuzzyFilterRanksLikeTheMenuAndBreaksTiesInTheSortOrder) {
    Table t;
    t.SetRows(rowsOf(kRows));
    t.SetSort(0, true);
    // The fuzzy form looks at the names alone: "~1" finds web-1, though the plain filter "1"
    // matches all four rows through their dates. Going from "~nc" back to "~n" must bring the
    // dropped rows back. A negated filter has no scores, so its rows keep the sort order.
    struct Step {
        std::string filter;
        std::vector<std::string> shown;
    } steps[] = {
        {"~n", {"node-c", "node-b", "node-a"}},  // equal scores: names descending, as sorted
        {"~nc", {"node-c"}},                     // narrowed from the matches of "n"
        {"~n", {"node-c", "node-b", "node-a"}},
        {"~w1", {"web-1"}},
        {"~1", {"web-1"}},
        {"~x", {}},
        {"!~x", {"web-1", "node-c", "node-b", "node-a"}},
        {"", {"web-1", "node-c", "node-b", "node-a"}},
    };
    for (const Step& s : steps) {
        t.SetFilter(s.filter);
        EXPECT_EQ(shown(t), s.shown) << s.filter;
        EXPECT_EQ(t.Cursor(), 0) << "the best match is selected";
    }
}

// Small tables order the matches by comparison, large ones by score buckets;
// both must give the best score first and ties in the sort order.
TEST(Table, FilterOrderIsTheSameForSmallAndLargeTables) {
    for (int count : {3, 40, 500}) {
        std::vector<Row> rows;
        for (int i = 0; i < count; ++i) {
            // 37 shares no factor with 3, 40 or 500, so the numbers run through 0 to count - 1
            // without repeats and the names stay distinct, but out of order.
            std::string name = (i % 3 ? "web-" : "node-") + std::to_string((i * 37) % count);
            rows.push_back({name, "p" + std::to_string(i % 5), "2024", "1d", "1"});
        }
        for (bool reversed : {false, true}) {
            Table t;
            t.SetRows(rowsOf(rows));
            // The pool column holds at most five values, which leaves many ties for the sort and
            // the filter to settle.
            t.SetSort(1, reversed);
            // A copy, because the filters set below change what Visible returns.
            const std::vector<int> sorted = t.Visible();
            for (std::string pattern : {"n", "e1", "w-2", "1", "zz"}) {
                // Negating the score makes an ascending sort put the best match first, and the
                // stable sort leaves equal scores in the order they had in sorted.
                std::vector<std::pair<int, int>> expected;  // -score, row, in the sort order
                for (int row : sorted) {
                    auto score = FuzzyScore(std::u32string(pattern.begin(), pattern.end()),
                                            std::u32string(t.Rows().Key(row).begin(), t.Rows().Key(row).end()));
                    if (score) expected.emplace_back(-*score, row);
                }
                std::stable_sort(expected.begin(), expected.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                std::vector<int> order;
                for (const auto& e : expected) order.push_back(e.second);
                t.SetFilter("~" + pattern);
                EXPECT_EQ(t.Visible(), order) << count << " rows, " << pattern << (reversed ? " reversed" : "");
                // Without this the next pattern would start from a filtered table instead of the
                // full one.
                t.SetFilter("");
            }
        }
    }
}

TEST(Table, MergeMarksNewChangedAndGoneForOneRefresh) {
    TableRowsPtr first = rowsOf(kRows);
    for (int r = 0; r < first->Size(); ++r) EXPECT_EQ(first->Mark(r), RowMark::None) << "the first load marks nothing";

    // node-a goes, node-b changes pool, node-c only ages, node-d is new.
    TableRowsPtr second = rowsOf({{"node-b", "cpu", "2024-01-03", "1d", "16"},
                                  {"web-1", "cpu", "2024-01-02", "2d", "8"},
                                  {"node-c", "gpu", "2024-01-02", "9d", "100"},
                                  {"node-d", "cpu", "2024-01-04", "0d", "4"}},
                                 first.get());
    // Rows of the new load keep the order they came in, and the gone ones follow at the end.
    std::vector<std::pair<std::string, RowMark>> marks;
    for (int r = 0; r < second->Size(); ++r) marks.emplace_back(second->Key(r), second->Mark(r));
    EXPECT_EQ(marks, (std::vector<std::pair<std::string, RowMark>>{{"node-b", RowMark::Changed},
                                                                   {"web-1", RowMark::None},
                                                                   {"node-c", RowMark::None},
                                                                   {"node-d", RowMark::New},
                                                                   {"node-a", RowMark::Gone}}));
    EXPECT_EQ(second->Cell(4, 1), "cpu") << "a gone row keeps its cells";

    // Merged against the second set, where node-a was already Gone. The other three were still
    // live there, so they get their one showing as gone now.
    TableRowsPtr third = rowsOf({{"web-1", "cpu", "2024-01-02", "2d", "8"}}, second.get());
    std::vector<std::string> keys;
    for (int r = 0; r < third->Size(); ++r) keys.emplace_back(third->Key(r));
    EXPECT_EQ(keys, (std::vector<std::string>{"web-1", "node-b", "node-c", "node-d"}))
        << "node-a was shown gone once and is dropped";
}

TEST(Table, ANameListedTwiceIsMatchedByNameAndPosition) {
    // Rows pair up by name and by their place among rows of that name. Matching by name alone
    // would compare the gpu "dup" with the cpu one and report a change where there is none.
    const std::vector<Row> twice = {{"dup", "cpu", "2024-01-01", "1d", "2"},
                                    {"solo", "cpu", "2024-01-01", "1d", "2"},
                                    {"dup", "gpu", "2024-01-02", "1d", "8"}};
    auto marksOf = [](const TableRows& rows) {
        std::vector<std::pair<std::string, RowMark>> marks;
        for (int r = 0; r < rows.Size(); ++r) marks.emplace_back(rows.Key(r), rows.Mark(r));
        return marks;
    };
    TableRowsPtr first = rowsOf(twice);
    TableRowsPtr same = rowsOf(twice, first.get());
    EXPECT_EQ(marksOf(*same), (std::vector<std::pair<std::string, RowMark>>{
                                  {"dup", RowMark::None}, {"solo", RowMark::None}, {"dup", RowMark::None}}))
        << "nothing changed";

    TableRowsPtr third = rowsOf({twice[0], twice[1], twice[2], {"dup", "arm", "2024-01-03", "1d", "4"}}, same.get());
    EXPECT_EQ(marksOf(*third).back(), (std::pair<std::string, RowMark>{"dup", RowMark::New})) << "a third row of the name";

    // The first "dup" finds its partner; the second and third of the set before have none left, so
    // both are listed as gone.
    TableRowsPtr fourth = rowsOf({twice[0], twice[1]}, third.get());
    EXPECT_EQ(marksOf(*fourth), (std::vector<std::pair<std::string, RowMark>>{{"dup", RowMark::None},
                                                                              {"solo", RowMark::None},
                                                                              {"dup", RowMark::Gone},
                                                                              {"dup", RowMark::Gone}}))
        << "the later rows of the name went";
}

TEST(Table, SelectionStaysOnTheSameNameAcrossRefreshAndSort) {
    Table t;
    // Three lines leave the header and two body rows, so a move of two has to scroll.
    t.SetSize(40, 3);
    t.SetRows(rowsOf(kRows));
    t.MoveBy(2);
    ASSERT_EQ(t.Rows().Key(*t.Selected()), "node-c");

    // The argument is built before SetRows runs, so the pointer still refers to the rows being
    // replaced while they are compared.
    t.SetRows(rowsOf({{"aaa", "cpu", "2024-01-05", "0d", "1"}, kRows[2], kRows[3]}, &t.Rows()));
    EXPECT_EQ(t.Rows().Key(*t.Selected()), "node-c");
    t.SetSort(0, true);
    EXPECT_EQ(t.Rows().Key(*t.Selected()), "node-c");
    EXPECT_GE(t.Cursor(), t.Offset());
    EXPECT_LT(t.Cursor(), t.Offset() + t.BodyRows()) << "the selected row is on screen";

    // When the selected row is no longer shown, the place is kept within the rows.
    t.SetRows(rowsOf({{"zzz", "cpu", "2024-01-05", "0d", "1"}}));
    EXPECT_EQ(t.Rows().Key(*t.Selected()), "zzz");
    t.SetFilter("nothing");
    EXPECT_FALSE(t.Selected().has_value());
    t.MoveBy(1);
    EXPECT_FALSE(t.Selected().has_value());
}

TEST(Table, DrawsOnlyTheRowsThatFitAndEscapesControls) {
    std::vector<Row> many;
    // Starting at 1000 gives names of equal length, so text order is also number order; "bad"
    // sorts before them and is reached with Top.
    for (int i = 0; i < 1000; ++i) many.push_back({"n" + std::to_string(1000 + i), "p", "2024", "1d", "1"});
    many.push_back({"bad\x1b[31mred", "p", "2024", "1d", "1"});
    Table t;
    t.SetSize(30, 5);
    t.SetRows(rowsOf(many));
    t.Bottom();
    std::vector<std::string> lines = SplitLines(t.View().PlainText());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[0].starts_with("  NAME ▲")) << lines[0];
    EXPECT_TRUE(lines[3].starts_with("  n1998")) << lines[3];
    EXPECT_TRUE(lines[4].starts_with("  n1999")) << lines[4];
    for (const std::string& l : lines) EXPECT_LE(Width(l), 30) << l;
    t.Top();
    lines = SplitLines(t.View().PlainText());
    EXPECT_TRUE(lines[1].starts_with("  bad\\u001b[31mred  ")) << lines[1];
    EXPECT_EQ(t.View().PlainText().find("\x1b[31m"), std::string::npos);
    const Canvas shown = t.View();
    EXPECT_EQ(shown.StyleAt(0, 2).attrs, kBold);     // the header
    EXPECT_EQ(shown.StyleAt(1, 2).attrs, kReverse);  // the selected row, across the width
    EXPECT_EQ(shown.StyleAt(1, 29).attrs, kReverse);
    EXPECT_EQ(shown.StyleAt(2, 2).attrs, 0);

    t.SetSize(12, 3);  // too narrow for every column: the first stays, cut
    lines = SplitLines(t.View().PlainText());
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& l : lines) EXPECT_LE(Width(l), 12) << l;
    EXPECT_EQ(t.ColumnAt(2), 0);
}

}  // namespace
}  // namespace tui
