#pragma once
// A table of many rows: a header, rows in a chosen column's order or ranked
// by a filter, one row selected. The rows of one refresh are prepared once
// (sort orders, folded filter texts, column widths), so a keystroke only
// picks an order or scores the filter, and drawing touches the visible rows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tui/canvas.h"
#include "tui/fuzzy.h"
#include "tui/row_filter.h"

namespace tui {

/// How a row differs from the rows of the refresh before.
enum class RowMark : std::uint8_t { None, New, Changed, Gone };

struct TableColumn {
    std::string Title;
    int MinWidth = 4;   ///< cells the column keeps when space is short
    int MaxWidth = 40;  ///< cells it never grows beyond
    int SortBy = -1;    ///< the column whose order this one takes (-1: its own)
    bool SortReversed = false;  ///< that order reversed, as an age column follows launch times
    bool Numeric = false;       ///< digit texts compared as numbers
    bool Compared = true;       ///< a difference marks the row as changed
};

/// One refresh's rows; never changed once built, so it can be shared with
/// the thread that builds the next one. Cells hold text as it came; the
/// table shows control characters in them as escapes.
class TableRows {
public:
    /// `cells` holds `columns.size()` texts per row, row after row; the first
    /// column is the row's key (its name) and what the filter matches. `details`
    /// is empty or holds one text per row.
    TableRows(std::vector<TableColumn> columns, std::vector<std::string> cells, std::vector<RowMark> marks,
              std::vector<std::string> details);

    int Size() const { return static_cast<int>(marks_.size()); }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    const std::vector<TableColumn>& Columns() const { return columns_; }
    std::string_view Cell(int row, int column) const {
        return cells_[static_cast<std::size_t>(row) * columns_.size() + static_cast<std::size_t>(column)];
    }
    std::string_view Key(int row) const { return Cell(row, 0); }
    RowMark Mark(int row) const { return marks_[static_cast<std::size_t>(row)]; }
    /// The row's detail text, or "" when there is none.
    std::string_view Detail(int row) const;
    /// The first row with this key.
    std::optional<int> Find(std::string_view key) const;

    /// The widest cell of each column (its title included), capped at its MaxWidth.
    const std::vector<int>& NaturalWidths() const { return widths_; }
    /// Rows in ascending order of the column's own sort key.
    const std::vector<int>& Order(int column) const { return order_[static_cast<std::size_t>(column)]; }
    /// A row's place in `Order(column)`.
    int Position(int column, int row) const {
        return position_[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
    }
    const FuzzyIndex& FilterIndex() const { return filter_; }

private:
    std::vector<TableColumn> columns_;
    std::vector<std::string> cells_;
    std::vector<RowMark> marks_;
    std::vector<std::string> details_;
    std::vector<int> widths_;
    std::vector<std::vector<int>> order_;
    std::vector<std::vector<int>> position_;
    std::unordered_map<std::string_view, int> byKey_;
    FuzzyIndex filter_;
};

using TableRowsPtr = std::shared_ptr<const TableRows>;

/// The rows of a new refresh compared with the `previous` one (none on the
/// first load, which marks nothing): a row whose key is new is marked New, one
/// whose compared cells differ Changed, and the rows that have gone since stay
/// one more refresh at the end, marked Gone, with their details.
TableRowsPtr MergeRows(std::vector<TableColumn> columns, std::vector<std::string> cells,
                       std::vector<std::string> details, const TableRows* previous);

class Table {
public:
    Table();

    /// New rows; the selection stays on the row with the same key when it is still shown.
    void SetRows(TableRowsPtr rows);
    const TableRows& Rows() const { return *rows_; }
    const TableRowsPtr& RowsPtr() const { return rows_; }

    /// The rows that `pattern` matches (tui/row_filter.h): in the sort order,
    /// or for a fuzzy pattern best first, ties in the sort order; "" shows all.
    /// The selection goes to the first match, or stays where it was when the filter is cleared.
    void SetFilter(std::string pattern);
    const std::string& Filter() const { return filter_; }
    /// The filter as read.
    const RowFilter& FilterRead() const { return filterRead_; }

    /// Orders the rows by `column`, descending when `reversed`; the selection stays.
    void SetSort(int column, bool reversed);
    int SortColumn() const { return sortColumn_; }
    bool SortReversed() const { return reversed_; }

    /// Width in cells, and height in lines, header included.
    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BodyRows() const { return height_ > 1 ? height_ - 1 : 0; }

    void MoveBy(int delta);
    void PageDown() { MoveBy(std::max(BodyRows(), 1)); }
    void PageUp() { MoveBy(-std::max(BodyRows(), 1)); }
    void Top() { MoveBy(-VisibleCount()); }
    void Bottom() { MoveBy(VisibleCount()); }
    /// Selects the row shown on body line `line` (0: the first under the header).
    void SelectLine(int line);
    void ScrollBy(int delta);

    /// Rows shown, in the order shown.
    const std::vector<int>& Visible() const { return visible_; }
    int VisibleCount() const { return static_cast<int>(visible_.size()); }
    /// The selected place among the rows shown (0 when none are).
    int Cursor() const { return cursor_; }
    int Offset() const { return offset_; }
    /// The selected row's index in `Rows()`, or nullopt when no row is shown.
    std::optional<int> Selected() const;

    /// Marks chosen rows for an action on several; a mark stays with the
    /// row's key when new rows come. The mark column shows "*" on them.
    void ToggleMark();   ///< the selected row's
    void MarkVisible();  ///< every row the filter shows
    void ClearMarks();
    bool Marked(int row) const { return !marks_.empty() && marks_[static_cast<std::size_t>(row)]; }
    int MarkedCount() const { return markedCount_; }
    /// The marked rows' keys in the order of the sort column, filtered out or not.
    std::vector<std::string> MarkedKeys() const;

    /// The column whose header covers cell `x`, or -1.
    int ColumnAt(int x) const;

    /// Exactly `Height()` rows of `Width()` cells: the header (the sort
    /// column marked ▲ or ▼), then the rows from the offset; the selected one reversed.
    Canvas View() const;
    /// The same drawn into `area` from its top left corner, cut to it.
    void Draw(const Region& area) const;

private:
    struct Layout {
        std::vector<int> widths;  // 0: the column is left out
    };
    Layout layout() const;
    void applyFilter(const RowFilter& before, bool extends);
    void scoreFilter(bool narrows);
    void searchRows(bool narrows);
    void recompute(bool keepSelection);
    void rankMatches(bool down);
    void select(int cursor);
    void keepInView();
    void highlightMatches(const Region& r, int y, int row, const std::vector<int>& widths) const;
    bool descending(int column) const;

    TableRowsPtr rows_;
    std::string filter_;
    RowFilter filterRead_;
    std::vector<std::uint8_t> matched_;       // per row, for a substring filter: 1 when it matches
    std::vector<FuzzyIndex::Scored> scored_;  // rows matching filter_, in row order
    std::vector<int> filterMatches_;          // the rows matching filter_, in row order
    std::vector<int> scoreOf_;                // per row while ranking: its score
    int sortColumn_ = 0;
    bool reversed_ = false;
    std::vector<int> visible_;
    std::string selectedKey_;
    std::vector<std::uint8_t> marks_;  // per row: 1 when marked; empty when none is
    int markedCount_ = 0;
    int cursor_ = 0;
    int offset_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace tui
