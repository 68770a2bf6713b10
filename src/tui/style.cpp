/*
 * Styles are values: each setter changes a copy and returns it, so calls can be chained and a
 * shared base style stays as it was. Both Render overloads end in frame, which sizes a canvas,
 * fills the padded area, draws the block, layers the style beneath it and draws the border last.
 * The join functions then place finished canvases side by side or stacked.
 */
#include "tui/style.h"

#include <algorithm>

#include "tui/text.h"

namespace tui {

Border RoundedBorder() { return {"─", "─", "│", "│", "╭", "╮", "╰", "╯"}; }
Border NormalBorder() { return {"─", "─", "│", "│", "┌", "┐", "└", "┘"}; }

// A zero or negative count gives an empty string.
std::string Repeat(std::string_view text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

Style Style::Foreground(Color c) const {
    Style s = *this;
    s.cell_.fg = c;
    return s;
}

Style Style::Background(Color c) const {
    Style s = *this;
    s.cell_.bg = c;
    return s;
}

Style Style::attr(std::uint8_t a, bool on) const {
    Style s = *this;
    s.cell_.attrs = on ? static_cast<std::uint8_t>(s.cell_.attrs | a) : static_cast<std::uint8_t>(s.cell_.attrs & ~a);
    return s;
}

Style Style::SetBorder(Border border, bool top, bool right, bool bottom, bool left) const {
    Style s = *this;
    s.border_ = std::move(border);
    s.borderTop_ = top;
    s.borderRight_ = right;
    s.borderBottom_ = bottom;
    s.borderLeft_ = left;
    return s;
}

Style Style::BorderForeground(Color c) const {
    Style s = *this;
    s.borderFg_ = c;
    return s;
}

Style Style::Padding(int top, int right, int bottom, int left) const {
    Style s = *this;
    s.padTop_ = top;
    s.padRight_ = right;
    s.padBottom_ = bottom;
    s.padLeft_ = left;
    return s;
}

Style Style::PaddingLeft(int n) const {
    Style s = *this;
    s.padLeft_ = n;
    return s;
}

Style Style::PaddingRight(int n) const {
    Style s = *this;
    s.padRight_ = n;
    return s;
}

Style Style::PaddingTop(int n) const {
    Style s = *this;
    s.padTop_ = n;
    return s;
}

Style Style::PaddingBottom(int n) const {
    Style s = *this;
    s.padBottom_ = n;
    return s;
}

// This is a minimum that counts the padding but not the border. Wider content stretches the box
// instead of being cut.
Style Style::Width(int cells) const {
    Style s = *this;
    s.width_ = cells;
    return s;
}

// The tui:: prefix is needed because the member Width hides the free function that measures text.
int Style::HorizontalFrame() const {
    return padLeft_ + padRight_ + (borderLeft_ ? tui::Width(border_.Left) : 0) +
           (borderRight_ ? tui::Width(border_.Right) : 0);
}

// FromText already receives the full cell style, so frame is given only the background to layer.
// The overload below takes a finished block and layers the whole style under it.
Canvas Style::Render(std::string_view text) const {
    return frame(Canvas::FromText(text, cell_), CellStyle{{}, cell_.bg, 0});
}

Canvas Style::Render(const Canvas& block) const { return frame(block, cell_); }

// The block in the middle, padding around it in the background colour, the
// border around that.
Canvas Style::frame(const Canvas& block, const CellStyle& under) const {
    // With a width of 20, padding of 2 on both sides and a block 10 wide, inner is 16 and full is
    // 20; one-cell side borders make the canvas 22 wide.
    const int inner = std::max(block.Width(), width_ - padLeft_ - padRight_);
    const int full = inner + padLeft_ + padRight_;
    const int left = borderLeft_ ? tui::Width(border_.Left) : 0;
    const int right = borderRight_ ? tui::Width(border_.Right) : 0;
    const int top = borderTop_ ? 1 : 0;
    const int height = block.Height() + padTop_ + padBottom_;
    Canvas out(left + full + right, top + height + (borderBottom_ ? 1 : 0));
    // Filled before the block is drawn, which would otherwise be overwritten. Padding takes the
    // background alone, so an underline does not run into it.
    out.Sub(top, left, height, full).Fill(CellStyle{{}, cell_.bg, 0});
    out.Area().Draw(top + padTop_, left + padLeft_, block);
    // The loop runs to inner, not to the block's own width, so the cells that widen a narrow block
    // are styled as well.
    for (int r = 0; r < block.Height(); ++r)
        for (int c = 0; c < inner; ++c) {
            CellStyle& style = out.At(top + padTop_ + r, left + padLeft_ + c).style;
            style = Layered(under, style);
        }

    const CellStyle edge{borderFg_, {}, 0};
    // A corner is added only when its side is drawn; without a left border the rule starts
    // directly with the fill. The max avoids a division by zero when the fill text has no width.
    auto rule = [&](int row, const std::string& first, const std::string& fill, const std::string& last) {
        std::string line;
        if (borderLeft_) line += first;
        line += Repeat(fill, full / std::max(tui::Width(fill), 1));
        if (borderRight_) line += last;
        out.Put(row, 0, line, edge);
    };
    if (borderTop_) rule(0, border_.TopLeft, border_.Top, border_.TopRight);
    for (int r = 0; r < height; ++r) {
        if (borderLeft_) out.Put(top + r, 0, border_.Left, edge);
        if (borderRight_) out.Put(top + r, left + full, border_.Right, edge);
    }
    if (borderBottom_) rule(top + height, border_.BottomLeft, border_.Bottom, border_.BottomRight);
    return out;
}

namespace {

// Serves both directions: Top also means the left edge and Bottom the right one. Other positions
// are centred, rounding down, so a room of 5 gives an offset of 2.
int offsetIn(Position pos, int room) { return pos == Position::Top ? 0 : pos == Position::Bottom ? room : room / 2; }

}  // namespace

// Widths add up and the tallest block sets the height, so tallest - b.Height() is never negative.
// An empty list gives a 0 by 0 canvas.
Canvas JoinHorizontal(Position pos, const std::vector<Canvas>& blocks) {
    int width = 0, tallest = 0;
    for (const Canvas& b : blocks) {
        width += b.Width();
        tallest = std::max(tallest, b.Height());
    }
    Canvas out(width, tallest);
    int at = 0;
    for (const Canvas& b : blocks) {
        out.Area().Draw(offsetIn(pos, tallest - b.Height()), at, b);
        at += b.Width();
    }
    return out;
}

// The same scheme turned round: heights add up, and pos shifts each block sideways within the
// widest one.
Canvas JoinVertical(Position pos, const std::vector<Canvas>& blocks) {
    int widest = 0, height = 0;
    for (const Canvas& b : blocks) {
        widest = std::max(widest, b.Width());
        height += b.Height();
    }
    Canvas out(widest, height);
    int at = 0;
    for (const Canvas& b : blocks) {
        out.Area().Draw(at, offsetIn(pos, widest - b.Width()), b);
        at += b.Height();
    }
    return out;
}

}  // namespace tui
