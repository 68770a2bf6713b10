/*
 * Turns stored lines into the rows of a fixed window. rows() starts at line yOffset_, breaks each
 * line with WrapLine and stops once Height rows are made; View and Draw both paint that result.
 * The offset counts content lines, not wrapped rows, and changes only through SetYOffset, which
 * keeps it between 0 and MaxYOffset.
 */
#include "tui/viewport.h"

#include <algorithm>

#include "tui/text.h"

namespace tui {
namespace {

// One piece of a line: a run of spaces or a word, with any escape sequences in it.
struct Token {
    // A view into the tokenized line, which has to outlive the token.
    std::string_view text;
    int width = 0;
    bool space = false;
};

std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    for (std::size_t pos = 0; pos < line.size();) {
        std::size_t start = pos;
        int width = 0;
        // The first byte decides the kind, so an escape sequence in front of spaces forms a
        // zero-width word of its own.
        bool space = line[pos] == ' ';
        while (pos < line.size()) {
            if (line[pos] == '\x1b') {
                pos += EscapeLength(line, pos);
                continue;
            }
            if ((line[pos] == ' ') != space) break;
            width += RuneWidth(DecodeRune(line, pos));
        }
        tokens.push_back({line.substr(start, pos - start), width, space});
    }
    return tokens;
}

std::string trimRight(std::string row) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

}  // namespace

std::vector<std::string> WrapLine(std::string_view line, int width, int maxRows) {
    std::vector<std::string> rows;
    if (maxRows <= 0) return rows;
    // A line that fits is returned as it is, trailing spaces included; a width of 0 or less turns
    // wrapping off.
    if (width <= 0 || Width(line) <= width) {
        rows.emplace_back(line);
        return rows;
    }
    std::string row;
    int used = 0;
    auto flush = [&] {
        rows.push_back(trimRight(std::move(row)));
        row.clear();
        used = 0;
    };
    // At width 5, "hello big world" gives "hello", "big" and "world": the first space no longer
    // fits and is dropped, the second is put on the row and trimmed by flush.
    for (const Token& t : tokenize(line)) {
        if (static_cast<int>(rows.size()) >= maxRows) break;
        if (used + t.width <= width) {
            row += t.text;
            used += t.width;
        } else if (t.space) {
            flush();  // a break at spaces drops them
        } else if (t.width <= width) {
            flush();
            row += t.text;
            used = t.width;
        } else {
            // A word wider than a row is cut wherever the row is full.
            for (std::size_t pos = 0; pos < t.text.size();) {
                if (t.text[pos] == '\x1b') {
                    std::size_t len = EscapeLength(t.text, pos);
                    row += t.text.substr(pos, len);
                    pos += len;
                    continue;
                }
                std::size_t start = pos;
                int w = RuneWidth(DecodeRune(t.text, pos));
                if (used + w > width) {
                    flush();
                    // This leaves only the inner loop; row is empty by then, so neither the outer
                    // loop nor the last flush adds anything more.
                    if (static_cast<int>(rows.size()) >= maxRows) break;
                }
                row += t.text.substr(start, pos - start);
                used += w;
            }
        }
    }
    if (!row.empty() && static_cast<int>(rows.size()) < maxRows) flush();
    return rows;
}

void Viewport::SetContent(std::string_view text) {
    SetLines(std::make_shared<const std::vector<std::string>>(SplitLines(text)));
}

void Viewport::SetLines(std::shared_ptr<const std::vector<std::string>> lines) {
    lines_ = std::move(lines);
    // Clamps the old offset again, since the new content may be shorter.
    SetYOffset(yOffset_);
}

// 100 lines in 20 rows give 80; content shorter than the window gives 0.
int Viewport::MaxYOffset() const { return std::max(0, TotalLines() - std::max(Height, 0)); }

void Viewport::SetYOffset(int offset) { yOffset_ = std::clamp(offset, 0, MaxYOffset()); }

double Viewport::ScrollPercent() const {
    int max = MaxYOffset();
    if (max == 0) return 1.0;
    // The offset can lie past the maximum when Height has grown since it was set.
    return std::clamp(static_cast<double>(yOffset_) / max, 0.0, 1.0);
}

Cmd Viewport::Update(const Msg& msg) {
    const auto* key = msg.As<KeyMsg>();
    if (key == nullptr) return {};
    if (KeyMap.PageDown.Matches(*key)) LineDown(Height);
    else if (KeyMap.PageUp.Matches(*key)) LineUp(Height);
    else if (KeyMap.HalfPageDown.Matches(*key)) LineDown(Height / 2);
    else if (KeyMap.HalfPageUp.Matches(*key)) LineUp(Height / 2);
    else if (KeyMap.Down.Matches(*key)) LineDown(1);
    else if (KeyMap.Up.Matches(*key)) LineUp(1);
    return {};
}

std::vector<std::string> Viewport::rows() const {
    std::vector<std::string> rows;
    if (Height <= 0) return rows;
    rows.reserve(static_cast<std::size_t>(Height));
    for (int i = yOffset_; i < TotalLines() && static_cast<int>(rows.size()) < Height; ++i) {
        // WrapLine gets only the rows still free, so one long line can't overfill the window.
        for (auto& row : WrapLine((*lines_)[static_cast<std::size_t>(i)], Width, Height - static_cast<int>(rows.size())))
            rows.push_back(std::move(row));
    }
    // Fills up with empty rows when the content ends early, so callers get exactly Height.
    rows.resize(static_cast<std::size_t>(Height));
    return rows;
}

Canvas Viewport::View() const {
    std::vector<std::string> shown = rows();
    int width = Width;
    if (width <= 0)
        for (const std::string& row : shown) width = std::max(width, CellWidth(row));
    Canvas out(width, static_cast<int>(shown.size()));
    for (std::size_t i = 0; i < shown.size(); ++i) out.Put(static_cast<int>(i), 0, shown[i]);
    return out;
}

void Viewport::Draw(const Region& area) const {
    std::vector<std::string> shown = rows();
    for (std::size_t i = 0; i < shown.size(); ++i) area.Put(static_cast<int>(i), 0, shown[i]);
}

}  // namespace tui
