#include "tui/style.h"

#include <algorithm>

#include "tui/text.h"

namespace tui {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

std::string wrapSgr(const std::string& sgr, std::string_view text) {
    if (sgr.empty() || text.empty()) return std::string(text);
    std::string out = sgr;
    out += text;
    out += kReset;
    return out;
}

std::string spaces(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

}  // namespace

Border RoundedBorder() { return {"─", "─", "│", "│", "╭", "╮", "╰", "╯"}; }
Border NormalBorder() { return {"─", "─", "│", "│", "┌", "┐", "└", "┘"}; }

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

Style Style::Width(int cells) const {
    Style s = *this;
    s.width_ = cells;
    return s;
}

int Style::HorizontalFrame() const {
    return padLeft_ + padRight_ + (borderLeft_ ? tui::Width(border_.Left) : 0) +
           (borderRight_ ? tui::Width(border_.Right) : 0);
}

std::string Style::Render(std::string_view text) const {
    const std::string textSgr = SgrFor(cell_);
    const std::string fillSgr = SgrFor(CellStyle{{}, cell_.bg, 0});
    std::vector<std::string> lines = SplitLines(text);
    int widest = 0;
    for (const auto& line : lines) widest = std::max(widest, tui::Width(line));
    const int inner = std::max(widest, width_ - padLeft_ - padRight_);
    const int full = inner + padLeft_ + padRight_;

    std::vector<std::string> block;
    for (int i = 0; i < padTop_; ++i) block.push_back(wrapSgr(fillSgr, spaces(full)));
    for (const auto& line : lines) {
        std::string row = wrapSgr(fillSgr, spaces(padLeft_));
        row += wrapSgr(textSgr, line);
        row += wrapSgr(fillSgr, spaces(full - padLeft_ - tui::Width(line)));
        block.push_back(std::move(row));
    }
    for (int i = 0; i < padBottom_; ++i) block.push_back(wrapSgr(fillSgr, spaces(full)));

    if (!borderTop_ && !borderRight_ && !borderBottom_ && !borderLeft_) return JoinLines(block);

    const std::string borderSgr = SgrFor(CellStyle{borderFg_, {}, 0});
    auto edge = [&](const std::string& s) { return wrapSgr(borderSgr, s); };
    auto rule = [&](const std::string& left, const std::string& fill, const std::string& right) {
        std::string row;
        if (borderLeft_) row += left;
        int fillWidth = std::max(tui::Width(fill), 1);
        row += Repeat(fill, full / fillWidth);
        if (borderRight_) row += right;
        return edge(row);
    };
    std::vector<std::string> out;
    if (borderTop_) out.push_back(rule(border_.TopLeft, border_.Top, border_.TopRight));
    for (auto& row : block) {
        std::string line;
        if (borderLeft_) line += edge(border_.Left);
        line += row;
        if (borderRight_) line += edge(border_.Right);
        out.push_back(std::move(line));
    }
    if (borderBottom_) out.push_back(rule(border_.BottomLeft, border_.Bottom, border_.BottomRight));
    return JoinLines(out);
}

std::string JoinHorizontal(Position pos, const std::vector<std::string>& blocks) {
    std::vector<std::vector<std::string>> split;
    std::vector<int> widths;
    std::size_t tallest = 0;
    for (const auto& b : blocks) {
        split.push_back(SplitLines(b));
        widths.push_back(Width(b));
        tallest = std::max(tallest, split.back().size());
    }
    std::vector<std::string> out(tallest);
    for (std::size_t i = 0; i < split.size(); ++i) {
        const auto& lines = split[i];
        std::size_t extra = tallest - lines.size();
        std::size_t top = pos == Position::Top ? 0 : pos == Position::Bottom ? extra : extra / 2;
        for (std::size_t row = 0; row < tallest; ++row) {
            bool inside = row >= top && row < top + lines.size();
            out[row] += PadRight(inside ? lines[row - top] : std::string(), widths[i]);
        }
    }
    return JoinLines(out);
}

std::string JoinVertical(Position pos, const std::vector<std::string>& blocks) {
    int widest = 0;
    for (const auto& b : blocks) widest = std::max(widest, Width(b));
    std::vector<std::string> out;
    for (const auto& b : blocks) {
        for (auto& line : SplitLines(b)) {
            int room = widest - Width(line);
            int left = pos == Position::Left ? 0 : pos == Position::Right ? room : room / 2;
            out.push_back(spaces(left) + line + spaces(room - left));
        }
    }
    return JoinLines(out);
}

}  // namespace tui
