/*
 * Lays styled text out on a grid of terminal cells and reads the grid back as strings or runs of
 * one style. CellsOf turns text into cells, putCells clips them to a region, and place stores
 * them. A wide character takes two cells, a lead of width 2 and an empty continuation of width 0,
 * and place keeps such pairs whole when one is partly overwritten. A Region is a clipped rectangle
 * with a pointer to its canvas, so the canvas must outlive it.
 */
#include "tui/canvas.h"

#include <algorithm>

#include "tui/text.h"
#include "visible/visible_text.h"

namespace tui {
namespace {

// Makes one cell per byte, which is right only for ASCII.
void appendAscii(std::vector<Cell>& cells, std::string_view text, const CellStyle& style) {
    for (char c : text) cells.push_back({std::string(1, c), 1, style});
}

// Code points set aside never to be characters: no terminal has a glyph for them.
bool isNoncharacter(char32_t r) { return (r >= 0xFDD0 && r <= 0xFDEF) || (r & 0xFFFE) == 0xFFFE; }

// Makes room at (`row`, `col`): a wide character that the cell is half of
// loses its other half, which becomes a space in the same style.
void unshare(Canvas& canvas, int row, int col) {
    Cell& cell = canvas.At(row, col);
    // Were the lead left at width 2 after its second half is overwritten, the row would come out a
    // column too wide.
    if (cell.continuation()) {
        if (col > 0) {
            Cell& lead = canvas.At(row, col - 1);
            lead.text = " ";
            lead.width = 1;
        }
    } else if (cell.width == 2 && col + 1 < canvas.Width()) {
        Cell& rest = canvas.At(row, col + 1);
        rest.text = " ";
        rest.width = 1;
    }
}

// Puts `cell` (and, for a wide one, its continuation) at (`row`, `col`),
// which the caller checked are inside the canvas.
void place(Canvas& canvas, int row, int col, const Cell& cell) {
    unshare(canvas, row, col);
    // A wide cell can cut two characters at once: written at columns 2 and 3 over pairs at 1-2 and
    // 3-4, it leaves spaces at 1 and 4.
    if (cell.width == 2) unshare(canvas, row, col + 1);
    canvas.At(row, col) = cell;
    if (cell.width == 2) canvas.At(row, col + 1) = Cell{"", 0, cell.style};
}

}  // namespace

// A default colour in `over` lets the one below show through. Attributes add up, so `over` can
// switch one on but not off.
CellStyle Layered(const CellStyle& under, const CellStyle& over) {
    return {over.fg.isDefault() ? under.fg : over.fg, over.bg.isDefault() ? under.bg : over.bg,
            static_cast<std::uint8_t>(under.attrs | over.attrs)};
}

std::vector<Cell> CellsOf(std::string_view text, CellStyle style) {
    // Declared outside the block because `text` is pointed at it and read to the end of the
    // function.
    std::string escaped;
    if (visible::needsVisibleEscapes(text)) {
        escaped = visible::visibleText(text);
        text = escaped;
    }
    std::vector<Cell> cells;
    cells.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            cells.push_back({std::string(1, static_cast<char>(c)), 1, style});
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        const char32_t rune = DecodeRune(text, pos);
        const int width = RuneWidth(rune);
        // Comes before the width test, so a noncharacter is spelled out as an escape whatever
        // width it was given.
        if (isNoncharacter(rune)) {
            appendAscii(cells, visible::visibleEscape(rune), style);
            continue;
        }
        if (width == 0) {
            // A mark that combines with the character before it, or its escape when there is none.
            auto base = std::find_if(cells.rbegin(), cells.rend(), [](const Cell& cell) { return !cell.continuation(); });
            // The mark's bytes join the nearest lead cell, past the continuation of a wide
            // character, and add no column: a two-byte mark after "e" leaves one cell of three
            // bytes.
            if (base != cells.rend()) base->text.append(text.substr(start, pos - start));
            else appendAscii(cells, visible::visibleEscape(rune), style);
            continue;
        }
        cells.push_back({std::string(text.substr(start, pos - start)), static_cast<std::uint8_t>(width), style});
        // Keeps one cell per column, on which CellWidth and PutCut rely when they take the number
        // of cells for the width.
        if (width == 2) cells.push_back({"", 0, style});
    }
    return cells;
}

int CellWidth(std::string_view text) { return static_cast<int>(CellsOf(text).size()); }

// The origin is clamped first, then the size to what remains: on a canvas 10 wide, column 7 and
// width 5 give a width of 3. A negative origin moves to 0 without shortening the size.
Region::Region(Canvas& canvas, int row, int col, int height, int width) : canvas_(&canvas) {
    top_ = std::clamp(row, 0, canvas.Height());
    left_ = std::clamp(col, 0, canvas.Width());
    height_ = std::clamp(height, 0, canvas.Height() - top_);
    width_ = std::clamp(width, 0, canvas.Width() - left_);
}

// Takes positions relative to this region and cannot reach outside it. Clamping the origin first
// also keeps the upper bounds below from going negative, which std::clamp does not allow.
Region Region::Sub(int row, int col, int height, int width) const {
    row = std::clamp(row, 0, height_);
    col = std::clamp(col, 0, width_);
    Region sub = *this;
    sub.top_ = top_ + row;
    sub.left_ = left_ + col;
    sub.height_ = std::clamp(height, 0, height_ - row);
    sub.width_ = std::clamp(width, 0, width_ - col);
    return sub;
}

// Writes cells from `col`, which may be negative: those left of the region are skipped but still
// advance the position. Three narrow cells put at -1 therefore fill columns 0 and 1, and the
// result is 2, the columns covered inside the region.
int Region::putCells(int row, int col, const std::vector<Cell>& cells, int limit) const {
    if (row < 0 || row >= height_) return 0;
    const int end = std::min(width_, col + limit);
    int at = col;
    for (const Cell& cell : cells) {
        if (cell.continuation()) continue;  // placed with its character
        // Stops at the first character that does not fit, so a wide one at the edge is left out
        // whole and nothing narrower behind it slips into its place.
        if (at + cell.width > end) break;
        if (at >= 0) place(*canvas_, top_ + row, left_ + at, cell);
        at += cell.width;
    }
    return std::max(at, 0) - std::max(col, 0);
}

int Region::Put(int row, int col, std::string_view text, CellStyle style) const {
    if (row < 0 || row >= height_ || col >= width_) return 0;
    return putCells(row, col, CellsOf(text, style), width_ - col);
}

// Text wider than `width` is shortened to make room for `tail`: "abcdefgh" in 5 columns with a
// one-column tail keeps "abcd" and then the tail. A tail wider than `width` leaves no text and is
// itself cut by putCells.
int Region::PutCut(int row, int col, std::string_view text, int width, CellStyle style, std::string_view tail) const {
    if (row < 0 || row >= height_ || width <= 0) return 0;
    std::vector<Cell> cells = CellsOf(text, style);
    if (static_cast<int>(cells.size()) > width) {
        std::vector<Cell> tailCells = CellsOf(tail, style);
        std::size_t room = static_cast<std::size_t>(std::max(0, width - static_cast<int>(tailCells.size())));
        // A continuation at the cut means its lead is the last cell kept, so that goes too and the
        // result ends up one column short.
        if (room < cells.size() && cells[room].continuation()) --room;  // not half a wide character
        cells.resize(room);
        cells.insert(cells.end(), tailCells.begin(), tailCells.end());
    }
    return putCells(row, col, cells, width);
}

// Returns the number of lines in the text, counting those that fell outside the region.
int Region::PutLines(int row, int col, std::string_view text, CellStyle style) const {
    int rows = 0;
    for (const std::string& line : SplitLines(text)) Put(row + rows++, col, line, style);
    return rows;
}

void Region::Draw(int row, int col, const Canvas& block) const {
    std::vector<Cell> line;
    for (int r = 0; r < block.Height(); ++r) {
        if (row + r < 0 || row + r >= height_) continue;
        line.clear();
        for (int c = 0; c < block.Width(); ++c) line.push_back(block.At(r, c));
        // Going through putCells, rather than copying cell by cell, keeps wide characters whole at
        // the region's edges and where they cover old content.
        putCells(row + r, col, line, block.Width());
    }
}

void Region::Fill(CellStyle style) const { Fill(0, 0, height_, width_, style); }

// Replaces text as well as style, and a wide character straddling the rectangle's edge loses its
// outer half to a space.
void Region::Fill(int row, int col, int height, int width, CellStyle style) const {
    const Cell blank{" ", 1, style};
    for (int r = std::max(row, 0); r < std::min(row + height, height_); ++r)
        for (int c = std::max(col, 0); c < std::min(col + width, width_); ++c) place(*canvas_, top_ + r, left_ + c, blank);
}

// Changes styles only and leaves the text alone. If the rectangle covers just one half of a wide
// character, Runs goes by the style of the lead.
void Region::Layer(int row, int col, int height, int width, CellStyle over) const {
    for (int r = std::max(row, 0); r < std::min(row + height, height_); ++r)
        for (int c = std::max(col, 0); c < std::min(col + width, width_); ++c) {
            CellStyle& style = canvas_->At(top_ + r, left_ + c).style;
            style = Layered(style, over);
        }
}

// `cells_` is sized from the clamped members, so the class must declare it after `width_` and
// `height_`. Cells are stored row by row.
Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

Canvas Canvas::FromText(std::string_view text, CellStyle style) {
    std::vector<std::vector<Cell>> rows;
    std::size_t widest = 0;
    for (const std::string& line : SplitLines(text)) {
        rows.push_back(CellsOf(line, style));
        widest = std::max(widest, rows.back().size());
    }
    Canvas canvas(static_cast<int>(widest), static_cast<int>(rows.size()));
    // Row r starts at index r * widest, so with 10 columns the third row starts at 20. Shorter
    // rows keep default cells at their end.
    for (std::size_t r = 0; r < rows.size(); ++r)
        std::copy(rows[r].begin(), rows[r].end(), canvas.cells_.begin() + static_cast<std::ptrdiff_t>(r * widest));
    return canvas;
}

// Keeps the top left corner, cropping or leaving default cells. A wide character cut by the new
// right edge is dropped.
Canvas Canvas::Resized(int width, int height) const {
    Canvas out(width, height);
    out.Area().Draw(0, 0, *this);
    return out;
}

std::string Canvas::Row(int row) const {
    std::string out;
    for (int c = 0; c < width_; ++c) out += At(row, c).text;
    return out;
}

std::string Canvas::PlainText() const {
    std::string out;
    for (int r = 0; r < height_; ++r) {
        if (r > 0) out += '\n';
        out += Row(r);
    }
    return out;
}

// Spaces at a row's end are dropped only in the default style; coloured ones stay.
std::string Canvas::TrimmedText() const {
    std::string out;
    for (int r = 0; r < height_; ++r) {
        if (r > 0) out += '\n';
        for (int c = 0; c < UsedWidth(r); ++c) out += At(r, c).text;
    }
    return out;
}

std::vector<StyledRun> Canvas::Runs(int row) const {
    std::vector<StyledRun> runs;
    for (int c = 0; c < width_; ++c) {
        const Cell& cell = At(row, c);
        // Skipped so that a continuation with a style of its own cannot split a run.
        if (cell.continuation()) continue;
        if (runs.empty() || runs.back().style != cell.style) runs.push_back({{}, cell.style});
        runs.back().text += cell.text;
    }
    return runs;
}

// Searches from the right for the last cell that is more than an unstyled space and returns the
// column after it: "ab" followed by two plain spaces gives 2, or 4 if the last space is coloured.
// A continuation counts as used, so a wide character is never cut in half.
int Canvas::UsedWidth(int row) const {
    for (int c = width_; c > 0; --c) {
        const Cell& cell = At(row, c - 1);
        if (cell.continuation() || cell.text != " " || cell.style != CellStyle{}) return c;
    }
    return 0;
}

}  // namespace tui
