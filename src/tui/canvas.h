#pragma once
// The screen as a grid of cells: what views draw into and the terminal
// shows as it is. Text goes in through the one escaper (visible), so nothing
// drawn can act on the terminal, and a character that cannot be shown on its
// own is written as its escape rather than left out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tui/color.h"

namespace tui {

enum Attr : std::uint8_t {
    kBold = 1 << 0,
    kFaint = 1 << 1,
    kItalic = 1 << 2,
    kUnderline = 1 << 3,
    kBlink = 1 << 4,
    kReverse = 1 << 5,
    kStrike = 1 << 6,
};

/// The look of a cell: colours and attributes (a set of `Attr`).
struct CellStyle {
    Color fg;
    Color bg;
    std::uint8_t attrs = 0;
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

/// `over` drawn on `under`: its colours where it has them, the attributes of both.
CellStyle Layered(const CellStyle& under, const CellStyle& over);

/// Text in one style.
struct StyledRun {
    std::string text;
    CellStyle style;
    friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

/// One cell: a character (with the combining marks that follow it) and its
/// width. A wide character takes two cells; the second is its continuation,
/// with no text and width 0.
struct Cell {
    std::string text = " ";
    std::uint8_t width = 1;
    CellStyle style;
    bool continuation() const { return width == 0; }
    friend bool operator==(const Cell&, const Cell&) = default;
};

/// `text` as the cells it takes on one line, escaped as the canvas shows it:
/// unshown characters (visible::isUnshownCharacter), bad bytes, line ends
/// and noncharacters (U+FDD0 to U+FDEF, U+FFFE, U+FFFF and their kin in
/// every plane) as visible escapes, combining marks joined to the character before them
/// (escaped when there is none), wide characters followed by their continuation.
std::vector<Cell> CellsOf(std::string_view text, CellStyle style = {});

/// Cells that `text` takes on one line, escapes included.
int CellWidth(std::string_view text);

class Canvas;

/// A rectangle of a canvas. Positions are relative to its top left corner and
/// everything drawn is cut at its edges; a wide character that would not fit
/// whole is left out. Cheap to copy; valid while its canvas lives.
class Region {
public:
    Region(Canvas& canvas, int row, int col, int height, int width);

    int Width() const { return width_; }
    int Height() const { return height_; }

    /// Writes one line of `text` at (`row`, `col`) in `style`; returns the columns used.
    int Put(int row, int col, std::string_view text, CellStyle style = {}) const;
    /// Like Put, but in at most `width` cells: a longer text is cut and
    /// `tail` (such as "…") put in place of what was cut.
    int PutCut(int row, int col, std::string_view text, int width, CellStyle style = {},
               std::string_view tail = "…") const;
    /// Writes `text` split at its line ends from `row` down; returns the rows used.
    int PutLines(int row, int col, std::string_view text, CellStyle style = {}) const;
    /// Copies `block` with its top left corner at (`row`, `col`).
    void Draw(int row, int col, const Canvas& block) const;
    /// Blank cells (spaces) in `style`, over the whole region or a rectangle of it.
    void Fill(CellStyle style = {}) const;
    void Fill(int row, int col, int height, int width, CellStyle style = {}) const;
    /// Each cell of a rectangle keeps its character and takes `over` layered on its style.
    void Layer(int row, int col, int height, int width, CellStyle over) const;

    /// A rectangle inside this one, cut to it.
    Region Sub(int row, int col, int height, int width) const;

private:
    bool inside(int row, int col) const { return row >= 0 && row < height_ && col >= 0 && col < width_; }
    int putCells(int row, int col, const std::vector<Cell>& cells, int limit) const;

    Canvas* canvas_;
    int top_, left_, height_, width_;
};

/// A grid of `Width()` by `Height()` cells, blank to begin with.
class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height);
    /// `text` split at its line ends, one row each, as wide as its widest line.
    static Canvas FromText(std::string_view text, CellStyle style = {});

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    const Cell& At(int row, int col) const { return cells_[index(row, col)]; }
    /// The cell at (`row`, `col`), which must be inside; drawing should go through a Region.
    Cell& At(int row, int col) { return cells_[index(row, col)]; }

    /// The whole canvas, for drawing.
    Region Area() { return Region(*this, 0, 0, height_, width_); }
    Region Sub(int row, int col, int height, int width) { return Area().Sub(row, col, height, width); }
    int Put(int row, int col, std::string_view text, CellStyle style = {}) { return Area().Put(row, col, text, style); }
    void Fill(CellStyle style = {}) { Area().Fill(style); }

    /// The canvas with rows added or taken away at the bottom and columns at
    /// the right; a wide character cut in half becomes a space.
    Canvas Resized(int width, int height) const;

    /// Every row's characters, rows joined with "\n".
    std::string PlainText() const;
    /// The same with the plain blanks (spaces in no style) at the end of each row left out.
    std::string TrimmedText() const;
    /// One row's characters.
    std::string Row(int row) const;
    /// One row as runs of one style each, from the first cell to the last.
    std::vector<StyledRun> Runs(int row) const;
    CellStyle StyleAt(int row, int col) const { return At(row, col).style; }
    /// Columns from the left up to the last cell that is not a plain space.
    int UsedWidth(int row) const;

private:
    std::size_t index(int row, int col) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(col);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<Cell> cells_;
};

}  // namespace tui
