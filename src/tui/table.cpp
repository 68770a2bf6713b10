/*
 * Turns the texts of one refresh into ready-sorted rows, then filters, orders, marks, selects and
 * draws them in a window of cells. MergeRows compares new texts with the previous refresh and
 * builds a TableRows, whose constructor computes widths, sort orders and key lookups that Table
 * only reads. In Table, a new filter or new rows pass through applyFilter, which collects matching
 * row indices, then recompute, which puts them in display order, and select, which fixes the
 * cursor and the scroll offset. Row indices belong to one TableRows, so whatever must outlast a
 * refresh, such as the selection and the marks, is carried over by key.
 */
#include "tui/table.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "tui/style.h"
#include "tui/text.h"

namespace tui {
namespace {

// Lies only between shown columns: layout counts one gap fewer than columns, and Draw puts one
// before each shown column but the first.
constexpr int kGap = 2;       // cells between columns
constexpr int kMarkCells = 2;  // the mark and a space before the first column

// An empty text is not a number, and neither is one with a sign or a point, so numericLess sorts
// such cells after the digit texts.
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digit texts as numbers (shorter is smaller once leading zeros are gone),
// before any other text; the rest byte by byte.
bool numericLess(std::string_view a, std::string_view b) {
    // Comparing digits as text avoids a conversion that could overflow on long numbers. "007" and
    // "12" become "7" and "12", and the shorter one is smaller.
    bool da = allDigits(a), db = allDigits(b);
    if (da != db) return da;
    if (!da) return a < b;
    // For a text of zeros only, the search returns npos; the min turns that into the full length,
    // so "0" and "000" both become empty and compare equal.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Each text is one cell wide, which leaves the second mark cell free for the "*" of a marked row.
std::string_view markText(RowMark mark) {
    switch (mark) {
        case RowMark::New: return "+";
        case RowMark::Changed: return "~";
        case RowMark::Gone: return "-";
        case RowMark::None: break;
    }
    return " ";
}

Style markStyle(RowMark mark) {
    switch (mark) {
        case RowMark::New: return Style().Foreground("#5FD75F").Bold();
        case RowMark::Changed: return Style().Foreground("#FFD75F").Bold();
        case RowMark::Gone: return Style().Foreground("#FF5F5F").Faint();
        case RowMark::None: break;
    }
    return Style();
}

// The keys are views into `cells`, so they hold only while those strings stay in place.
std::vector<std::string_view> keysOf(const std::vector<std::string>& cells, std::size_t columns) {
    std::vector<std::string_view> keys;
    // With no columns the loop below would step by 0 and the division would be by zero.
    if (columns == 0) return keys;
    keys.reserve(cells.size() / columns);
    for (std::size_t i = 0; i < cells.size(); i += columns) keys.push_back(cells[i]);
    return keys;
}

}  // namespace

// The filter index is built from the member cells_, as the parameter has been moved from by then;
// this relies on filter_ being declared after columns_ and cells_ in the class. `marks` must hold
// one entry per row, since Size() is its length.
TableRows::TableRows(std::vector<TableColumn> columns, std::vector<std::string> cells, std::vector<RowMark> marks,
                     std::vector<std::string> details)
    : columns_(std::move(columns)),
      cells_(std::move(cells)),
      marks_(std::move(marks)),
      details_(std::move(details)),
      filter_(keysOf(cells_, columns_.size())) {
    const int rows = Size();
    const int cols = ColumnCount();
    byKey_.reserve(static_cast<std::size_t>(rows));
    // try_emplace keeps the first row of a repeated key, which Find promises and LaterRowsByKey
    // builds on. The map's keys are views into cells_, so cells_ must not change from here on.
    for (int r = 0; r < rows; ++r) byKey_.try_emplace(Key(r), r);

    widths_.assign(static_cast<std::size_t>(cols), 0);
    for (int c = 0; c < cols; ++c) {
        const TableColumn& col = columns_[static_cast<std::size_t>(c)];
        int w = Width(col.Title) + 2;  // room for the sort mark
        // Stops measuring once the cap is reached, as wider cells can't change the result. With a
        // MaxWidth of 40, a title of 4 cells starts at 6, a cell of 12 raises it to 12, and one of
        // 55 ends the loop and is stored as 40.
        for (int r = 0; r < rows && w < col.MaxWidth; ++r) {
            std::string_view cell = Cell(r, c);
            // A cell with control characters is measured in its escaped form, since that is how
            // the table shows it.
            w = std::max(w, IsPrintable(cell) ? Width(cell) : Width(Printable(cell)));
        }
        widths_[static_cast<std::size_t>(c)] = std::min(w, col.MaxWidth);
    }

    // Each column's own order; a column that sorts by another shares that order.
    order_.resize(static_cast<std::size_t>(cols));
    position_.resize(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) {
        const TableColumn& col = columns_[static_cast<std::size_t>(c)];
        // Left empty here and copied in the second pass below, because the column it sorts by may
        // come later and have no order yet.
        if (col.SortBy >= 0 && col.SortBy < cols && col.SortBy != c) continue;
        std::vector<int>& order = order_[static_cast<std::size_t>(c)];
        order.resize(static_cast<std::size_t>(rows));
        std::iota(order.begin(), order.end(), 0);
        // Equal cells fall back to the key, and the stable sort leaves rows with equal keys in row
        // order, so the same rows give the same order every time.
        auto less = [&](int a, int b) {
            std::string_view x = Cell(a, c), y = Cell(b, c);
            if (col.Numeric ? numericLess(x, y) : x < y) return true;
            if (col.Numeric ? numericLess(y, x) : y < x) return false;
            return Key(a) < Key(b);
        };
        std::stable_sort(order.begin(), order.end(), less);
        std::vector<int>& position = position_[static_cast<std::size_t>(c)];
        position.resize(static_cast<std::size_t>(rows));
        // The inverse of the order: for {2, 0, 1}, row 2 has place 0, row 0 place 1 and row 1
        // place 2.
        for (int i = 0; i < rows; ++i) position[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = i;
    }
    for (int c = 0; c < cols; ++c) {
        int by = columns_[static_cast<std::size_t>(c)].SortBy;
        if (by >= 0 && by < cols && by != c) {
            order_[static_cast<std::size_t>(c)] = order_[static_cast<std::size_t>(by)];
            position_[static_cast<std::size_t>(c)] = position_[static_cast<std::size_t>(by)];
        }
    }
}

// `row` must be a valid index unless there are no details; the view lasts as long as this object.
std::string_view TableRows::Detail(int row) const {
    if (details_.empty()) return {};
    return details_[static_cast<std::size_t>(row)];
}

std::optional<int> TableRows::Find(std::string_view key) const {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return std::nullopt;
    return it->second;
}

namespace {

// The rows of a name after its first one, in order; made on first use, as
// names are seldom listed twice.
class LaterRowsByKey {
public:
    // Keeps a reference, so the rows must outlive this object.
    explicit LaterRowsByKey(const TableRows& rows) : rows_(rows) {}

    // `seen` has one flag per row and is updated by the caller, so repeated calls with one key
    // walk through its later rows in order until none is left.
    std::optional<int> FirstUnseen(std::string_view key, const std::vector<bool>& seen) {
        if (!built_) build();
        auto it = later_.find(key);
        if (it == later_.end()) return std::nullopt;
        for (int row : it->second)
            if (!seen[static_cast<std::size_t>(row)]) return row;
        return std::nullopt;
    }

private:
    // Find gives the first row of a key, so a row for which it gives another index is a repeat.
    // Keys a, b, a, a yield {2, 3} for a and nothing for b.
    void build() {
        built_ = true;
        for (int row = 0; row < rows_.Size(); ++row)
            if (rows_.Find(rows_.Key(row)) != row) later_[rows_.Key(row)].push_back(row);
    }

    const TableRows& rows_;
    bool built_ = false;
    std::unordered_map<std::string_view, std::vector<int>> later_;
};

}  // namespace

// `details` must be empty or hold one text per new row, because the details of gone rows are
// appended by position.
TableRowsPtr MergeRows(std::vector<TableColumn> columns, std::vector<std::string> cells,
                       std::vector<std::string> details, const TableRows* previous) {
    const std::size_t cols = columns.size();
    const std::size_t rows = cols == 0 ? 0 : cells.size() / cols;
    std::vector<RowMark> marks(rows, RowMark::None);
    // With a different number of columns the cells can't be matched up, so no row is marked and no
    // old row is carried over.
    if (previous != nullptr && static_cast<std::size_t>(previous->ColumnCount()) == cols) {
        std::vector<bool> seen(static_cast<std::size_t>(previous->Size()), false);
        LaterRowsByKey later(*previous);
        for (std::size_t r = 0; r < rows; ++r) {
            // The lookup also finds rows that were shown as gone, so a name that returns one
            // refresh later is compared with that row and not marked New.
            auto old = previous->Find(cells[r * cols]);
            // A name listed twice: its second row matches the old second row, and so on.
            if (old && seen[static_cast<std::size_t>(*old)]) old = later.FirstUnseen(cells[r * cols], seen);
            if (!old) {
                marks[r] = RowMark::New;
                continue;
            }
            seen[static_cast<std::size_t>(*old)] = true;
            // Starts at 1, as column 0 is the key the rows were matched by.
            for (std::size_t c = 1; c < cols; ++c) {
                if (columns[c].Compared && previous->Cell(*old, static_cast<int>(c)) != cells[r * cols + c]) {
                    marks[r] = RowMark::Changed;
                    break;
                }
            }
        }
        // Rows that went since the last refresh stay for this one; rows
        // already shown as gone go now.
        const bool withDetails = !details.empty();
        for (int old = 0; old < previous->Size(); ++old) {
            if (seen[static_cast<std::size_t>(old)] || previous->Mark(old) == RowMark::Gone) continue;
            // The texts are copied into the new rows, so the result doesn't depend on `previous`
            // staying alive.
            for (std::size_t c = 0; c < cols; ++c) cells.emplace_back(previous->Cell(old, static_cast<int>(c)));
            marks.push_back(RowMark::Gone);
            if (withDetails) details.emplace_back(previous->Detail(old));
        }
    }
    // Keeps the rule that details are either absent or one per row, whatever was appended above.
    if (!details.empty()) details.resize(marks.size());
    return std::make_shared<const TableRows>(std::move(columns), std::move(cells), std::move(marks),
                                             std::move(details));
}

// Starts with an empty set of rows rather than a null pointer, so the other methods can use rows_
// without a check. SetRows must be given a non-null pointer for the same reason.
Table::Table() : rows_(std::make_shared<const TableRows>(std::vector<TableColumn>{}, std::vector<std::string>{},
                                                         std::vector<RowMark>{}, std::vector<std::string>{})) {}

void Table::SetRows(TableRowsPtr rows) {
    std::vector<std::uint8_t> marks(static_cast<std::size_t>(markedCount_ > 0 ? rows->Size() : 0), 0);
    int marked = 0;
    if (markedCount_ > 0) {
        for (int row = 0; row < rows_->Size(); ++row) {
            if (!marks_[static_cast<std::size_t>(row)]) continue;
            // Two marked rows with the same key both lead to its first new row; the check on
            // `marks` keeps that row from being counted twice.
            if (auto now = rows->Find(rows_->Key(row)); now && !marks[static_cast<std::size_t>(*now)]) {
                marks[static_cast<std::size_t>(*now)] = 1;
                ++marked;
            }
        }
    }
    marks_ = std::move(marks);
    markedCount_ = marked;
    rows_ = std::move(rows);
    if (sortColumn_ >= rows_->ColumnCount()) sortColumn_ = 0;
    // The stored matches are indices into the old rows, so they can't be narrowed here.
    applyFilter(RowFilter{}, false);  // new rows: every one is searched
    recompute(true);
}

void Table::SetFilter(std::string pattern) {
    if (pattern == filter_) return;
    // A copy, because applyFilter overwrites filterRead_ and still needs the earlier filter to
    // decide whether its matches can be reused.
    const RowFilter before = filterRead_;
    // An empty filter doesn't count as extended: it leaves filterMatches_ empty although it shows
    // every row.
    const bool extends = !filter_.empty() && pattern.starts_with(filter_);
    filter_ = std::move(pattern);
    applyFilter(before, extends);
    // A filter selects its first match; no filter keeps the row selected.
    recompute(filter_.empty());
}

// Leaves visible_ and the cursor out of date, so each caller must run recompute afterwards.
void Table::applyFilter(const RowFilter& before, bool extends) {
    std::vector<std::string> titles;
    titles.reserve(rows_->Columns().size());
    for (const TableColumn& c : rows_->Columns()) titles.push_back(c.Title);
    filterRead_ = ParseRowFilter(filter_, titles);
    scored_.clear();
    switch (filterRead_.kind) {
        case RowFilter::Kind::All: filterMatches_.clear(); break;
        // Negated filters are scored in full: the stored matches of one are the rows its pattern
        // left out, which are no basis for narrowing.
        case RowFilter::Kind::Fuzzy:
            // Every name that a longer pattern matches, the shorter one it extends matches too.
            scoreFilter(extends && before.kind == RowFilter::Kind::Fuzzy && !before.negated && !filterRead_.negated);
            break;
        case RowFilter::Kind::Substring: searchRows(Narrows(before, filterRead_)); break;
    }
}

// When `narrows` is set, filterMatches_ is input as well as output: the scores must be taken from
// it before it is cleared.
void Table::scoreFilter(bool narrows) {
    const FuzzyIndex& index = rows_->FilterIndex();
    scored_ = narrows ? index.Scores(filterRead_.needle, filterMatches_) : index.Scores(filterRead_.needle);
    filterMatches_.clear();
    filterMatches_.reserve(scored_.size());
    for (const auto& s : scored_) filterMatches_.push_back(s.index);
    if (!filterRead_.negated) return;
    // The rows the pattern leaves out, in row order.
    std::vector<std::uint8_t> hit(static_cast<std::size_t>(rows_->Size()), 0);
    for (int row : filterMatches_) hit[static_cast<std::size_t>(row)] = 1;
    // These rows all get score 0, so rankMatches puts them in a single bucket and they come out in
    // plain sort order. Of 4 rows with hits 1 and 3, rows 0 and 2 remain.
    scored_.clear();
    filterMatches_.clear();
    for (int row = 0; row < rows_->Size(); ++row)
        if (!hit[static_cast<std::size_t>(row)]) scored_.push_back({row, 0});
    for (const auto& s : scored_) filterMatches_.push_back(s.index);
}

// Looks for the text in each row's cells (only in the rows that matched the
// shorter text, when this one extends it).
void Table::searchRows(bool narrows) {
    const TableRows& rows = *rows_;
    const int columns = rows.ColumnCount();
    auto holds = [&](int row) {
        return CellsHold(filterRead_, columns, [&](int c) { return rows.Cell(row, c); }) != filterRead_.negated;
    };
    // Collected apart, as filterMatches_ may be the list being read. Both loops go upwards, so the
    // result stays in row order.
    std::vector<int> matches;
    if (narrows) {
        for (int row : filterMatches_)
            if (holds(row)) matches.push_back(row);
    } else {
        for (int row = 0; row < rows.Size(); ++row)
            if (holds(row)) matches.push_back(row);
    }
    filterMatches_ = std::move(matches);
}

void Table::SetSort(int column, bool reversed) {
    // Without columns the upper bound of the clamp would be -1, below its lower bound, which
    // std::clamp doesn't allow.
    if (rows_->ColumnCount() == 0) return;
    sortColumn_ = std::clamp(column, 0, rows_->ColumnCount() - 1);
    reversed_ = reversed;
    recompute(true);
}

// The two flags cancel out. An age column that follows launch times has SortReversed set:
// unreversed, it walks the launch order backwards, newest and so youngest first.
bool Table::descending(int column) const {
    return reversed_ != rows_->Columns()[static_cast<std::size_t>(column)].SortReversed;
}

void Table::recompute(bool keepSelection) {
    visible_.clear();
    if (rows_->ColumnCount() > 0) {
        const bool down = descending(sortColumn_);
        const std::vector<int>& order = rows_->Order(sortColumn_);
        switch (filterRead_.kind) {
            case RowFilter::Kind::All:
                visible_.assign(order.begin(), order.end());
                if (down) std::reverse(visible_.begin(), visible_.end());
                break;
            case RowFilter::Kind::Fuzzy: rankMatches(down); break;
            case RowFilter::Kind::Substring: {
                // The matches in the sort order: the order walked once, matches picked out.
                matched_.assign(static_cast<std::size_t>(rows_->Size()), 0);
                for (int row : filterMatches_) matched_[static_cast<std::size_t>(row)] = 1;
                visible_.reserve(filterMatches_.size());
                auto put = [&](int row) {
                    if (matched_[static_cast<std::size_t>(row)]) visible_.push_back(row);
                };
                if (down) std::for_each(order.rbegin(), order.rend(), put);
                else std::for_each(order.begin(), order.end(), put);
                break;
            }
        }
    }
    // If the selected row is no longer shown, the cursor keeps its place in the list, and select
    // clamps it to the new count.
    int cursor = keepSelection ? cursor_ : 0;
    if (keepSelection && !selectedKey_.empty()) {
        if (auto row = rows_->Find(selectedKey_)) {
            auto at = std::find(visible_.begin(), visible_.end(), *row);
            if (at != visible_.end()) cursor = static_cast<int>(at - visible_.begin());
        }
    }
    select(cursor);
}

// Best score first, equal scores in the sort order. Scores span a small
// range, so the matches are put into one bucket per score while the rows are
// walked in the sort order: no comparison sort, whatever the row count.
void Table::rankMatches(bool down) {
    // minmax_element would return the end here, which must not be read; visible_ has already been
    // cleared.
    if (scored_.empty()) return;
    const auto [low, high] = std::minmax_element(scored_.begin(), scored_.end(),
                                                 [](const auto& a, const auto& b) { return a.score < b.score; });
    const int lo = low->score, hi = high->score;
    const int rows = rows_->Size();
    const std::vector<int>& order = rows_->Order(sortColumn_);
    // Below this limit there are at most as many buckets as rows. The subtraction is done in long
    // long, since the span of two ints may not fit in one.
    if (static_cast<long long>(hi) - lo >= rows) {
        // Scores too spread out for buckets: compare places in the order.
        std::vector<FuzzyIndex::Scored> scored = scored_;
        // Walking downwards mirrors the place: with 10 rows, place 3 becomes 6.
        auto place = [&](int row) {
            int p = rows_->Position(sortColumn_, row);
            return down ? rows - 1 - p : p;
        };
        std::sort(scored.begin(), scored.end(), [&](const FuzzyIndex::Scored& a, const FuzzyIndex::Scored& b) {
            return a.score != b.score ? a.score > b.score : place(a.index) < place(b.index);
        });
        for (const auto& s : scored) visible_.push_back(s.index);
        return;
    }
    // A real score may be 0, as for the rows of a negated filter, so 0 can't stand for "no match".
    constexpr int kNoMatch = std::numeric_limits<int>::min();
    scoreOf_.assign(static_cast<std::size_t>(rows), kNoMatch);
    // next[k]: where the next row of score hi - k goes.
    std::vector<int> next(static_cast<std::size_t>(hi - lo + 2), 0);
    // Counts go one slot too far on purpose, so the running sum gives each bucket its start.
    // Scores 9, 7, 9 give counts {0, 2, 0, 1} and then {0, 2, 2, 3}: score 9 starts at 0 and score
    // 7 at 2.
    for (const auto& s : scored_) {
        scoreOf_[static_cast<std::size_t>(s.index)] = s.score;
        ++next[static_cast<std::size_t>(hi - s.score + 1)];
    }
    for (std::size_t k = 1; k < next.size(); ++k) next[k] += next[k - 1];
    visible_.resize(scored_.size());
    auto put = [&](int row) {
        const int score = scoreOf_[static_cast<std::size_t>(row)];
        if (score != kNoMatch) visible_[static_cast<std::size_t>(next[static_cast<std::size_t>(hi - score)]++)] = row;
    };
    if (down) std::for_each(order.rbegin(), order.rend(), put);
    else std::for_each(order.begin(), order.end(), put);
}

// Keeps cursor_ within visible_, or at 0 when that is empty. With no rows shown, selectedKey_ is
// left alone, so clearing a filter that matched nothing returns to the row selected before.
void Table::select(int cursor) {
    const int count = VisibleCount();
    cursor_ = count == 0 ? 0 : std::clamp(cursor, 0, count - 1);
    if (count == 0) {
        offset_ = 0;
    } else {
        selectedKey_ = rows_->Key(visible_[static_cast<std::size_t>(cursor_)]);
    }
    keepInView();
}

// The first clamp avoids blank lines at the end while rows are hidden above; the next two move the
// window just far enough to hold the cursor. With 50 rows, 10 lines, offset 0 and cursor 25, the
// offset becomes 16.
void Table::keepInView() {
    const int body = std::max(BodyRows(), 1);
    const int count = VisibleCount();
    offset_ = std::clamp(offset_, 0, std::max(count - body, 0));
    if (cursor_ < offset_) offset_ = cursor_;
    if (cursor_ >= offset_ + body) offset_ = cursor_ - body + 1;
}

void Table::SetSize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    keepInView();
}

void Table::MoveBy(int delta) {
    // Summed in long long so that a large delta can't overflow; Top and Bottom pass the whole row
    // count and rely on the clamp.
    long long target = static_cast<long long>(cursor_) + delta;
    select(static_cast<int>(std::clamp<long long>(target, 0, std::max(VisibleCount() - 1, 0))));
}

void Table::SelectLine(int line) {
    if (line < 0 || offset_ + line >= VisibleCount()) return;
    select(offset_ + line);
}

void Table::ScrollBy(int delta) {
    const int body = std::max(BodyRows(), 1);
    // Only pulls the selection along when it leaves the window: with 10 lines and offset and
    // cursor at 0, scrolling by 3 moves both to 3.
    offset_ = std::clamp(offset_ + delta, 0, std::max(VisibleCount() - body, 0));
    // The selection follows the rows that stay on screen.
    if (cursor_ < offset_) select(offset_);
    else if (cursor_ >= offset_ + body) select(offset_ + body - 1);
}

void Table::ToggleMark() {
    auto row = Selected();
    if (!row) return;
    // The flags are made on the first mark; Marked reads an empty vector as nothing marked.
    if (marks_.empty()) marks_.assign(static_cast<std::size_t>(rows_->Size()), 0);
    std::uint8_t& mark = marks_[static_cast<std::size_t>(*row)];
    mark = !mark;
    markedCount_ += mark ? 1 : -1;
}

void Table::MarkVisible() {
    if (visible_.empty()) return;
    if (marks_.empty()) marks_.assign(static_cast<std::size_t>(rows_->Size()), 0);
    for (int row : visible_) {
        std::uint8_t& mark = marks_[static_cast<std::size_t>(row)];
        // Adds only rows not yet marked, and must run before the flag is set. Marks on rows the
        // filter hides stay as they are.
        markedCount_ += !mark;
        mark = 1;
    }
}

void Table::ClearMarks() {
    marks_.clear();
    markedCount_ = 0;
}

std::vector<std::string> Table::MarkedKeys() const {
    std::vector<std::string> keys;
    // Also keeps a table without columns away from Order, which would have no entry to return.
    if (markedCount_ == 0) return keys;
    keys.reserve(static_cast<std::size_t>(markedCount_));
    for (int row : rows_->Order(sortColumn_))
        if (Marked(row)) keys.emplace_back(rows_->Key(row));
    if (descending(sortColumn_)) std::reverse(keys.begin(), keys.end());
    return keys;
}

std::optional<int> Table::Selected() const {
    if (visible_.empty()) return std::nullopt;
    return visible_[static_cast<std::size_t>(cursor_)];
}

// Works on a copy of the natural widths; each turn narrows or drops one column, so the loop ends.
// Take widths 20, 10, 8, minimums of 4 and a room of 30: the total is 42 with gaps, the third
// shrinks to 4 (38), the second to 4 (32), then the third is dropped (26). Space freed by a drop
// is not given back to the others.
Table::Layout Table::layout() const {
    Layout out;
    const int cols = rows_->ColumnCount();
    out.widths = rows_->NaturalWidths();
    if (cols == 0) return out;
    int room = width_ - kMarkCells;
    auto total = [&] {
        int sum = 0, shown = 0;
        for (int w : out.widths) {
            if (w == 0) continue;
            sum += w;
            ++shown;
        }
        return sum + kGap * std::max(shown - 1, 0);
    };
    // Narrow the columns from the right down to their minimum, then leave
    // them out from the right; the first column goes last.
    while (total() > room) {
        int shrink = -1;
        for (int c = cols - 1; c > 0 && shrink < 0; --c) {
            int w = out.widths[static_cast<std::size_t>(c)];
            if (w > rows_->Columns()[static_cast<std::size_t>(c)].MinWidth) shrink = c;
        }
        if (shrink > 0) {
            int& w = out.widths[static_cast<std::size_t>(shrink)];
            // Takes off just the excess, or as much of it as the minimum allows; the next turn
            // goes on with the column to the left.
            w = std::max(rows_->Columns()[static_cast<std::size_t>(shrink)].MinWidth, w - (total() - room));
            continue;
        }
        int last = cols - 1;
        while (last > 0 && out.widths[static_cast<std::size_t>(last)] == 0) --last;
        if (last == 0) {
            // Only the first column is left: it takes the whole room, and at least one cell in a
            // very narrow table.
            out.widths[0] = std::max(room, 1);
            break;
        }
        out.widths[static_cast<std::size_t>(last)] = 0;
    }
    return out;
}

// Uses the same layout as Draw, and counts the gap after a column as part of it. With widths 20
// and 10, cells 2 to 23 give column 0, 24 to 35 column 1, and the mark cells -1.
int Table::ColumnAt(int x) const {
    Layout l = layout();
    int at = kMarkCells;
    for (int c = 0; c < static_cast<int>(l.widths.size()); ++c) {
        int w = l.widths[static_cast<std::size_t>(c)];
        if (w == 0) continue;
        if (x >= at && x < at + w + kGap) return c;
        at += w + kGap;
    }
    return -1;
}

// The text a substring filter found, underlined and bold where it shows in
// a cell (a cell shown with escapes, or cut before the match, is left alone).
void Table::highlightMatches(const Region& r, int y, int row, const std::vector<int>& widths) const {
    // The rows of a negated filter are shown because they lack the text, so there is nothing to
    // underline.
    if (filterRead_.kind != RowFilter::Kind::Substring || filterRead_.negated) return;
    const CellStyle found{{}, {}, kBold | kUnderline};
    int at = kMarkCells;
    bool first = true;
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
        const int w = widths[static_cast<std::size_t>(c)];
        if (w == 0) continue;
        if (!first) at += kGap;
        first = false;
        if (filterRead_.column < 0 || filterRead_.column == c) {
            const std::string_view cell = rows_->Cell(row, c);
            if (auto pos = FindFolded(cell, filterRead_.needle); pos && IsPrintable(cell)) {
                // Turns byte offsets into cells, as a character may take several bytes or two
                // cells. The tui:: is needed because Table::Width hides the free function.
                const int from = tui::Width(cell.substr(0, *pos));
                const int len = tui::Width(cell.substr(*pos, filterRead_.needle.size()));
                // A cut cell ends in "…": only what shows before it.
                const int shown = tui::Width(cell) > w ? w - 1 : w;
                // The layer stops before the "…": for a cell 20 wide in a column of 10, a match at
                // 7 that is 4 long covers only cells 7 and 8.
                if (from < shown) r.Layer(y, at + from, 1, std::min(len, shown - from), found);
            }
        }
        at += w;
    }
}

Canvas Table::View() const {
    Canvas out(width_, height_);
    Draw(out.Area());
    return out;
}

void Table::Draw(const Region& area) const {
    if (height_ <= 0 || width_ <= 0) return;
    const Region r = area.Sub(0, 0, height_, width_);
    const Layout l = layout();
    // One line of cells from column `at`, each cut with "…" to its column's width.
    auto line = [&](int row, int at, CellStyle style, auto cellText) {
        bool first = true;
        for (int c = 0; c < static_cast<int>(l.widths.size()); ++c) {
            const int w = l.widths[static_cast<std::size_t>(c)];
            if (w == 0) continue;
            if (!first) at += kGap;
            first = false;
            r.PutCut(row, at, cellText(c), w, style);
            at += w;
        }
    };

    const CellStyle header{{}, {}, kBold};
    // Filled before the titles are put, so the header style also covers the gaps and the rest of
    // the line.
    r.Fill(0, 0, 1, width_, header);
    line(0, kMarkCells, header, [&](int c) {
        std::string title = rows_->Columns()[static_cast<std::size_t>(c)].Title;
        // Follows the user's choice, not descending(), so a SortReversed column still shows ▲
        // until it is reversed. Its two cells were added to the width of every title.
        if (c == sortColumn_) title += reversed_ ? " ▼" : " ▲";
        return title;
    });

    for (int i = 0; i < BodyRows(); ++i) {
        const int place = offset_ + i;
        if (place >= VisibleCount()) break;
        const int row = visible_[static_cast<std::size_t>(place)];
        const RowMark mark = rows_->Mark(row);
        const int y = i + 1;
        r.Put(y, 0, markText(mark), markStyle(mark).Cell());
        if (Marked(row)) r.Put(y, 1, "*", CellStyle{{}, {}, kBold});
        CellStyle style;
        // The selection wins over the faint look of a gone row; the mark in the first cell still
        // tells that it is gone.
        if (place == cursor_) style.attrs = kReverse;
        else if (mark == RowMark::Gone) style.attrs = kFaint;
        r.Fill(y, kMarkCells, 1, width_ - kMarkCells, style);
        line(y, kMarkCells, style, [&](int c) { return rows_->Cell(row, c); });
        // Must follow the row's text, as it adds attributes to cells already drawn.
        highlightMatches(r, y, row, l.widths);
    }
}

}  // namespace tui
