/*
 * Drives a List with key messages and checks the highlight, the filter, the status line and the
 * drawn lines. ListModel wraps the list so that Deliver can run the commands an update returns,
 * which is how filter results get back into the list. Most tests send keys with press and then
 * read the list's state or its plain text. Expected numbers are positions in the unfiltered items,
 * even when a filter reorders what is shown.
 */
#include <gtest/gtest.h>

#include "tui/fuzzy.h"
#include "tui/list.h"
#include "tui/program.h"
#include "tui/text.h"

namespace tui {
namespace {

// The order matters: the tests refer to these items as 0 to 4.
std::vector<ListItem> fruit() {
    std::vector<ListItem> items;
    for (const char* name : {"Apple", "Banana", "Cherry", "Date", "Elderberry"})
        items.push_back({name, std::string("About ") + name, name});
    return items;
}

// The list is a model for Deliver's purposes: it has no Init of its own.
struct ListModel {
    List list;
    Cmd Init() { return {}; }
    Cmd Update(const Msg& msg) { return list.Update(msg); }
    Canvas View() const { return list.View(); }
};

KeyMsg key(const std::string& name) {
    static const std::map<std::string, KeyType> types = {
        {"up", KeyType::Up},         {"down", KeyType::Down},   {"left", KeyType::Left},
        {"right", KeyType::Right},   {"home", KeyType::Home},   {"end", KeyType::End},
        {"enter", KeyType::Enter},   {"esc", KeyType::Esc},     {"tab", KeyType::Tab},
        {"pgdown", KeyType::PgDown}, {"pgup", KeyType::PgUp},   {"backspace", KeyType::Backspace},
    };
    auto it = types.find(name);
    // A name missing from the table is sent as typed text, so a new special key needs an entry
    // above or the list would receive its name as characters.
    return it != types.end() ? KeyMsg::Type(it->second) : KeyMsg::Runes(name);
}

// Sends each key (typing each character of a longer word) and settles the commands.
bool press(ListModel& m, const std::vector<std::string>& keys) {
    bool quit = false;
    // Deliver stands before the || so that it still runs once quit is true; the other way round,
    // the keys after a quit would be skipped.
    for (const auto& k : keys) quit = Deliver(m, key(k)) || quit;
    return quit;
}

std::vector<std::string> plainLines(const List& l) { return SplitLines(l.View().TrimmedText()); }

TEST(List, MovesTheHighlightAndPages) {
    // The height decides the page size. At height 10 each item is a page, so end, left, h, pgup
    // goes 4, 3, 2, 1. At height 13 a page holds two, so right goes 0, 2, 4. At 24 all five fit
    // and right has nowhere to go.
    struct Case {
        int height;
        std::vector<std::string> keys;
        int index;
    } cases[] = {
        {24, {"down", "j"}, 2},
        {24, {"down", "up", "k"}, 0},
        {24, {"end", "down"}, 4},
        {24, {"G", "g"}, 0},
        {24, {"right"}, 0},  // one page only
        {10, {"right"}, 1},  // one item per page
        {10, {"l", "pgdown", "f", "d"}, 4},
        {10, {"end", "left", "h", "pgup"}, 1},
        {10, {"end", "b", "u"}, 2},
        {13, {"right", "right"}, 4},  // two per page: the last page has one
    };
    for (const auto& c : cases) {
        ListModel m{List(fruit(), 40, c.height)};
        press(m, c.keys);
        EXPECT_EQ(m.list.Index(), c.index) << c.height << " " << testing::PrintToString(c.keys);
    }
}

TEST(List, FiltersBehindSlashAndAppliesWithEnter) {
    // "er" puts Elderberry (4) before Cherry (2), so one down after applying selects 2. An emptied
    // filter is still being typed; the down after the backspace ends it and does not move the
    // highlight, hence 0. In the last row the second slash keeps "da", which is edited to "de" and
    // matches Date (3) and Elderberry (4).
    struct Case {
        std::vector<std::string> keys;
        FilterState state;
        std::vector<int> visible;
        std::optional<int> selected;
    } cases[] = {
        {{"/"}, FilterState::Filtering, {0, 1, 2, 3, 4}, std::nullopt},
        {{"/", "e", "r"}, FilterState::Filtering, {4, 2}, std::nullopt},
        {{"/", "e", "r", "enter"}, FilterState::FilterApplied, {4, 2}, 4},
        {{"/", "e", "r", "tab", "down"}, FilterState::FilterApplied, {4, 2}, 2},
        {{"/", "z", "z", "enter"}, FilterState::FilterApplied, {}, std::nullopt},
        {{"/", "enter"}, FilterState::Unfiltered, {0, 1, 2, 3, 4}, 0},
        {{"/", "a", "backspace", "down"}, FilterState::Unfiltered, {0, 1, 2, 3, 4}, 0},
        {{"/", "b", "esc"}, FilterState::Unfiltered, {0, 1, 2, 3, 4}, 0},
        {{"/", "b", "enter", "esc"}, FilterState::Unfiltered, {0, 1, 2, 3, 4}, 0},
        {{"/", "q", "j", "k"}, FilterState::Filtering, {}, std::nullopt},
        {{"down", "/", "d", "a", "enter", "/", "backspace", "e", "enter"}, FilterState::FilterApplied, {3, 4}, 3},
    };
    for (const auto& c : cases) {
        ListModel m{List(fruit(), 40, 24)};
        EXPECT_FALSE(press(m, c.keys));
        EXPECT_EQ(m.list.GetFilterState(), c.state) << testing::PrintToString(c.keys);
        EXPECT_EQ(m.list.VisibleItems(), c.visible) << testing::PrintToString(c.keys);
        // The selection is not compared while a filter is being typed, so nullopt in those rows
        // asserts nothing.
        if (c.state != FilterState::Filtering) {
            EXPECT_EQ(m.list.SelectedItem(), c.selected);
        }
    }
}

TEST(List, QuitsOnQOnlyWhileNotTypingAFilter) {
    // One model serves all three steps. The first q reports a quit but leaves the list usable, the
    // second is typed into the filter, and ctrl+c must quit while that filter is still open.
    ListModel m{List(fruit(), 40, 24)};
    EXPECT_TRUE(press(m, {"q"}));
    EXPECT_FALSE(press(m, {"/", "q"}));
    EXPECT_TRUE(Deliver(m, KeyMsg::Type(KeyType::CtrlC)));
}

TEST(List, IgnoresFilterResultsThatCameTooLate) {
    ListModel m{List(fruit(), 40, 24)};
    Deliver(m, key("/"));
    // The update is run by hand so that its result can be held back. Esc then closes the filter
    // before the result for "b" is handed over. Had the list taken it, two items would be visible,
    // Banana and Elderberry, and not five.
    Immediate pending = RunImmediate(m.list.Update(key("b")));
    ASSERT_EQ(pending.messages.size(), 1u);
    Deliver(m, key("esc"));
    m.list.Update(pending.messages[0]);
    EXPECT_EQ(m.list.VisibleItems().size(), 5u);
}

TEST(List, ViewFillsTheHeightWithTitleStatusItemsAndHelp) {
    List l(fruit(), 50, 20);
    std::vector<std::string> lines = plainLines(l);
    // An assertion, because the lines are indexed up to 19 below.
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "   List ");
    EXPECT_EQ(lines[2], "  5 items");
    // Each item takes three rows, title, description and a blank, so the second one starts at row
    // 7. The bar marks the highlighted item.
    EXPECT_EQ(lines[4], "│ Apple");
    EXPECT_EQ(lines[5], "│ About Apple");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "  Banana");
    EXPECT_EQ(lines[8], "  About Banana");
    EXPECT_EQ(lines[19], "  ↑/k up • ↓/j down • / filter • q quit • ? more");
    EXPECT_EQ(l.View().Width(), 50);
}

TEST(List, StatusBarCountsWithTheItemNouns) {
    ListModel m{List(fruit(), 60, 24)};
    press(m, {"/", "a", "n"});
    EXPECT_EQ(plainLines(m.list)[0].substr(0, 13), "  Filter: an ");
    // Only Banana has an a followed later by an n, and the other four count as filtered.
    EXPECT_EQ(plainLines(m.list)[2], "  1 item • 4 filtered");
    press(m, {"enter"});
    EXPECT_EQ(plainLines(m.list)[2], "  “an” 1 item • 4 filtered");
    // The slash reopens the applied filter with its text, so x makes "anx".
    press(m, {"/", "x", "enter"});
    EXPECT_EQ(plainLines(m.list)[2], "  “anx” 0 items • 5 filtered");
    ListModel empty{List({}, 60, 24)};
    EXPECT_EQ(plainLines(empty.list)[2], "  No items");
    EXPECT_EQ(plainLines(empty.list)[4], "  No items.");
}

TEST(List, ShowsPageDotsAndFullHelp) {
    // Height 10 shows one item per page, so five items give five dots.
    ListModel m{List(fruit(), 80, 10)};
    press(m, {"right"});
    EXPECT_EQ(plainLines(m.list)[7], "  •••••");
    press(m, {"?"});
    EXPECT_TRUE(m.list.ShowingFullHelp());
    std::string full = m.list.View().PlainText();
    EXPECT_NE(full.find("close help"), std::string::npos);
    EXPECT_NE(full.find("go to start"), std::string::npos);
    press(m, {"?"});
    EXPECT_FALSE(m.list.ShowingFullHelp());

    // More pages than the width holds: the page number instead of dots.
    std::vector<ListItem> many(100, ListItem{"x", "y", "x"});
    ListModel narrow{List(many, 20, 10)};
    press(narrow, {"right"});
    EXPECT_EQ(plainLines(narrow.list)[7], "  2/100");
}

// The filter reuses earlier results when a text is typed again or extended,
// and after edits in the middle; whatever the path, the list must show what a
// fresh ranking of the filter text gives.
TEST(List, FilterEditsShowWhatAFreshRankGives) {
    std::vector<ListItem> items;
    for (int i = 0; i < 40; ++i) {
        std::string name = "node-" + std::to_string(i) + " pool-" + std::to_string(i % 3);
        items.push_back({name, "", name});
    }
    for (const char* name : {"Nöde-13 pool-1", "NODE-31 POOL-2", "pool-1 node-0"}) items.push_back({name, "", name});
    // These are views into the strings of items, so they are taken after the last push_back; a
    // later one could move the strings and leave the views dangling.
    std::vector<std::string_view> texts;
    for (const auto& item : items) texts.emplace_back(item.FilterValue);

    auto typed = [](std::vector<KeyMsg>& keys, std::string_view chars) {
        // A space goes in as the Space key type, not as typed text, so that both ways of entering
        // characters are covered.
        for (char c : chars) keys.push_back(c == ' ' ? KeyMsg::Type(KeyType::Space) : key(std::string(1, c)));
    };
    auto erased = [](std::vector<KeyMsg>& keys, int count) { keys.insert(keys.end(), count, key("backspace")); };
    KeyMsg paste = KeyMsg::Runes(" pool-1");
    paste.paste = true;
    const KeyMsg clear = KeyMsg::Type(KeyType::CtrlU);

    std::vector<KeyMsg> keys = {key("/")};
    typed(keys, "node-1");
    // Leaves "node", so the next character starts a different extension of a text ranked before.
    erased(keys, 2);
    typed(keys, "2");
    // Edits away from the end: P goes in front to give "Pnode2", the paste makes it "Pnode2
    // pool-1", and ctrl+u empties it.
    keys.insert(keys.end(), {key("home"), key("P"), key("end"), paste, clear});
    typed(keys, "pool-1 node-0");  // more texts than the list keeps results for
    // Thirteen characters were typed, so this walks back through every prefix to the empty text,
    // and the retyping below walks forward again.
    erased(keys, 13);
    typed(keys, "pool-1 node-0");
    keys.push_back(clear);
    typed(keys, "ö13");
    erased(keys, 3);
    typed(keys, "N");

    ListModel m{List(items, 60, 24)};
    for (const KeyMsg& k : keys) {
        Deliver(m, k);
        ASSERT_EQ(m.list.GetFilterState(), FilterState::Filtering);
        // Compared after every key, not just at the end, so a wrong reused result shows at the
        // text that caused it.
        EXPECT_EQ(m.list.VisibleItems(), FuzzyRank(m.list.FilterValue(), texts)) << '"' << m.list.FilterValue() << '"';
    }
}

TEST(List, SizeZeroDoesNotFail) {
    ListModel m{List(fruit(), 0, 0)};
    press(m, {"down", "right", "/", "a", "enter"});
    EXPECT_FALSE(m.list.View().Empty());
}

TEST(FuzzyRank, OrdersMatchesByQuality) {
    std::vector<std::string_view> texts = {"List Nodes", "Add Node", "Remove Node", "View Profiles", "Exit"};
    EXPECT_EQ(FuzzyRank("", texts), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(FuzzyRank("exit", texts), (std::vector<int>{4}));
    EXPECT_EQ(FuzzyRank("EX", texts), (std::vector<int>{4}));
    // The matches differ only in where they start: "Add Node" at 4, "List Nodes" at 5 and "Remove
    // Node" at 7. The late-start penalty orders them so.
    EXPECT_EQ(FuzzyRank("node", texts), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(FuzzyRank("vp", texts), (std::vector<int>{3}));
    EXPECT_EQ(FuzzyRank("zz", texts), (std::vector<int>{}));
}

}  // namespace
}  // namespace tui
