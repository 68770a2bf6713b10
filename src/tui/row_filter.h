#pragma once
// What a table's filter text asks for, read once per keystroke:
//   text        rows with `text` in any column (case ignored for ASCII letters)
//   col:text    rows with `text` in the column titled `col` (case ignored);
//               an unknown `col` leaves the whole text a plain one ("10:15")
//   !filter     the rows that `filter` does not match
//   ~text       the names that hold `text`'s characters in order, best first
// An empty text, after "!" or a column, matches every row, so a filter being
// typed never empties the table halfway.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tui {

struct RowFilter {
    enum class Kind { All, Substring, Fuzzy };
    Kind kind = Kind::All;
    bool negated = false;
    int column = -1;     ///< Substring: the one column searched, -1 for all of them
    std::string needle;  ///< Substring: ASCII-lowered; Fuzzy: the pattern as typed

    friend bool operator==(const RowFilter&, const RowFilter&) = default;
};

/// Reads `typed` against the table's column titles.
RowFilter ParseRowFilter(std::string_view typed, std::span<const std::string> titles);

/// Where the lowered `needle` first occurs in `text`, case ignored for ASCII
/// letters; nullopt when it does not.
std::optional<std::size_t> FindFolded(std::string_view text, std::string_view needle);

/// Whether a row with these cells matches a Substring or All filter (before
/// its negation is applied).
template <class CellOf>
bool CellsHold(const RowFilter& f, int columns, CellOf cellOf) {
    if (f.needle.empty()) return true;
    if (f.column >= 0) return FindFolded(cellOf(f.column), f.needle).has_value();
    for (int c = 0; c < columns; ++c)
        if (FindFolded(cellOf(c), f.needle)) return true;
    return false;
}

/// True when every row that `next` matches is one that `prev` matches, so
/// only `prev`'s matches need be searched.
bool Narrows(const RowFilter& prev, const RowFilter& next);

}  // namespace tui
