#pragma once
// Aligned columns with a header row, for people reading records on a
// terminal. Cells are cut with "…" only when a width is given, which the
// caller does only when standard output is a terminal.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarl/codec_schema.h"

namespace vesk::cmd {

/// How a cell is coloured when colour is on.
enum class Tone : std::uint8_t { Plain, Good, Warn, Bad };

struct TableLook {
    int width = 0;       ///< cells a line may take; 0: no limit, nothing is cut
    bool color = false;  ///< bold header and toned cells
};

class Table {
public:
    explicit Table(std::initializer_list<std::string_view> headers);
    explicit Table(std::span<const std::string_view> headers);

    void reserveRows(std::size_t rows);
    /// Adds the next cell, filling rows left to right. Control characters and
    /// bytes that are not UTF-8 are shown as escapes, so a cell is one line.
    void cell(std::string_view text, Tone tone = Tone::Plain);

    std::size_t columns() const { return headers_.size(); }
    std::size_t rows() const { return entries_.size() / columns(); }

    /// The table as text, each line ending with a line end. Columns are
    /// separated by three spaces; the last column is not padded. With a
    /// width, the widest columns are narrowed until a line fits (down to
    /// five cells each) and their cells cut with "…".
    std::string render(const TableLook& look) const;
    /// The same text, written to `out` in pieces as it is made.
    void render(const TableLook& look, std::ostream& out) const;

private:
    struct Entry {
        std::size_t end;  // where the cell's text ends in text_
        std::uint32_t width;
        Tone tone;
    };
    std::string_view textOf(std::size_t i) const;

    // The cells of a long list take megabytes: they live on mappings that
    // ask for huge pages once they are that large.
    std::vector<std::string> headers_;
    std::basic_string<char, std::char_traits<char>, quarl::ListAllocator<char>> text_;  // every cell's text, one after another
    quarl::Vector<Entry> entries_;  // one per cell, row by row
};

/// The display width of `text` in terminal cells (UTF-8, wide characters
/// counting two).
int displayWidth(std::string_view text);

/// `text` cut to at most `cells` cells, ending in "…" when it was cut.
std::string cutToWidth(std::string_view text, int cells);

}  // namespace vesk::cmd
