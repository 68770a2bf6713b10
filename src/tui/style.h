#pragma once
// Styles that views use to draw text: colours and attributes for the cells,
// and blocks of cells laid out with borders, padding and widths.

#include <string>
#include <string_view>
#include <vector>

#include "tui/color.h"
#include "tui/canvas.h"

namespace tui {

/// The characters of a box; any of them may be replaced.
struct Border {
    std::string Top, Bottom, Left, Right;
    std::string TopLeft, TopRight, BottomLeft, BottomRight;
};

/// A border with rounded corners: ╭─╮ │ │ ╰─╯.
Border RoundedBorder();
/// A border with square corners: ┌─┐ │ │ └─┘.
Border NormalBorder();

/// A value describing how to draw a block of text. Setters return a changed copy.
class Style {
public:
    Style Foreground(Color c) const;
    Style Foreground(std::string_view color) const { return Foreground(Color::Parse(color)); }
    Style Background(Color c) const;
    Style Background(std::string_view color) const { return Background(Color::Parse(color)); }
    Style Bold(bool on = true) const { return attr(kBold, on); }
    Style Faint(bool on = true) const { return attr(kFaint, on); }
    Style Italic(bool on = true) const { return attr(kItalic, on); }
    Style Underline(bool on = true) const { return attr(kUnderline, on); }
    Style Reverse(bool on = true) const { return attr(kReverse, on); }

    /// Draws a border on the given sides (all four by default).
    Style SetBorder(Border border, bool top = true, bool right = true, bool bottom = true, bool left = true) const;
    /// The colour of the border's characters.
    Style BorderForeground(Color c) const;
    Style BorderForeground(std::string_view color) const { return BorderForeground(Color::Parse(color)); }

    /// Empty cells around the text, inside any border.
    Style Padding(int top, int right, int bottom, int left) const;
    /// Padding(vertical, horizontal, vertical, horizontal).
    Style Padding(int vertical, int horizontal) const { return Padding(vertical, horizontal, vertical, horizontal); }
    Style PaddingLeft(int n) const;
    Style PaddingRight(int n) const;
    Style PaddingTop(int n) const;
    Style PaddingBottom(int n) const;

    /// The width of the block, padding included and border excluded: shorter
    /// lines are filled with spaces; longer ones are left as they are.
    Style Width(int cells) const;

    /// The colours and attributes of the text's cells.
    const CellStyle& Cell() const { return cell_; }
    const Border& GetBorder() const { return border_; }
    int GetWidth() const { return width_; }
    /// Cells taken left and right of the text by padding and border.
    int HorizontalFrame() const;

    /// `text` drawn in this style as a block: each line a row, as wide as the
    /// widest one, then padding and border around it.
    Canvas Render(std::string_view text) const;
    /// `block` with padding and border around it; its cells take this
    /// style's colours where they have none, and its attributes too.
    Canvas Render(const Canvas& block) const;

private:
    Style attr(std::uint8_t a, bool on) const;
    Canvas frame(const Canvas& block, const CellStyle& under) const;

    CellStyle cell_;
    Border border_;
    bool borderTop_ = false, borderRight_ = false, borderBottom_ = false, borderLeft_ = false;
    Color borderFg_;
    int padTop_ = 0, padRight_ = 0, padBottom_ = 0, padLeft_ = 0;
    int width_ = 0;
};

enum class Position { Top, Center, Bottom, Left = Top, Right = Bottom };

/// Blocks placed side by side, aligned on `pos` along the vertical axis; shorter
/// blocks are filled with blank cells.
Canvas JoinHorizontal(Position pos, const std::vector<Canvas>& blocks);

/// Blocks placed one under another, aligned on `pos` along the horizontal axis.
Canvas JoinVertical(Position pos, const std::vector<Canvas>& blocks);

/// `text` repeated `n` times.
std::string Repeat(std::string_view text, int n);

}  // namespace tui
