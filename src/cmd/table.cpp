/*
 * Gathers cells into one long string with an index of where each ends, then lays them out as
 * padded columns. cell() escapes and measures text as it arrives, so render() works from stored
 * widths. render() finds each column's natural width, lowers the widest ones through capFor when
 * the look sets a limit, then sends header and rows through one lambda that cuts, pads and ends
 * lines. Widths count terminal cells, not bytes.
 */
#include "cmd/table.h"

#include <algorithm>
#include <sstream>

#include "ui/text_width.h"
#include "visible/visible_text.h"

namespace vesk::cmd {
namespace {

constexpr int kSeparator = 3;
constexpr int kNarrowest = 5;
constexpr std::string_view kEllipsis = "…";

// Bytes from 0x80 up fail whether char is signed or not. Text that passes needs no escaping and
// takes one cell a byte, which displayWidth and cell() rely on.
bool plainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

std::string_view sgrOf(Tone tone) {
    switch (tone) {
        case Tone::Good: return "\x1b[32m";
        case Tone::Warn: return "\x1b[33m";
        case Tone::Bad: return "\x1b[31m";
        case Tone::Plain: break;
    }
    return "";
}

// The widest cap on column widths at which a line fits in `width` cells.
int capFor(const std::vector<int>& natural, int width) {
    const int separators = kSeparator * static_cast<int>(natural.size() - 1);
    auto lineAt = [&](int cap) {
        int sum = separators;
        for (int w : natural) sum += std::min(w, cap);
        return sum;
    };
    // With natural widths 10, 40 and 20 and a limit of 60, the separators take 6 and the search
    // ends at 24: 10 + 24 + 20 + 6 = 60, so only the 40 is narrowed. A line too long even at five
    // cells a column is left to overflow.
    int lo = kNarrowest, hi = *std::max_element(natural.begin(), natural.end());
    if (lineAt(hi) <= width) return hi;
    if (lineAt(lo) > width) return lo;
    while (lo < hi) {  // lineAt(lo) fits, lineAt(hi) does not
        // Rounded up: with lo 23 and hi 24, rounding down would give 23 again and the loop would
        // not end.
        int mid = lo + (hi - lo + 1) / 2;
        if (lineAt(mid) <= width) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// The caller passes width because the byte count does not give it for multi-byte text. Padding
// follows the reset, so the spaces carry no style.
void appendPadded(std::string& out, std::string_view text, int width, int target, std::string_view sgr) {
    if (!sgr.empty()) {
        out += sgr;
        out += text;
        out += "\x1b[0m";
    } else {
        out += text;
    }
    if (target > width) out.append(static_cast<std::size_t>(target - width), ' ');
}

}  // namespace

int displayWidth(std::string_view text) {
    return plainAscii(text) ? static_cast<int>(text.size()) : ui::CellWidth(text);
}

std::string cutToWidth(std::string_view text, int cells) {
    if (displayWidth(text) <= cells) return std::string(text);
    const int room = std::max(cells - 1, 0);  // the ellipsis takes one cell
    std::string out(text.substr(0, ui::PrefixFitting(text, room)));
    out += kEllipsis;
    return out;
}

Table::Table(std::initializer_list<std::string_view> headers) : headers_(headers.begin(), headers.end()) {}
Table::Table(std::span<const std::string_view> headers) : headers_(headers.begin(), headers.end()) {}

void Table::reserveRows(std::size_t rows) {
    entries_.reserve(rows * columns());
    text_.reserve(rows * columns() * 12);
}

void Table::cell(std::string_view text, Tone tone) {
    int width;
    if (plainAscii(text)) {
        text_ += text;
        width = static_cast<int>(text.size());
    } else {
        const std::string shown = visible::visibleText(text);
        text_ += shown;
        width = displayWidth(shown);
    }
    // The end is taken after the append: cells "ab" and "cde" end at 2 and 5, so textOf(1) is
    // three bytes from 2.
    entries_.push_back(Entry{text_.size(), static_cast<std::uint32_t>(width), tone});
}

std::string_view Table::textOf(std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : entries_[i - 1].end;
    return std::string_view(text_).substr(start, entries_[i].end - start);
}

std::string Table::render(const TableLook& look) const {
    std::ostringstream out;
    render(look, out);
    return std::move(out).str();
}

void Table::render(const TableLook& look, std::ostream& sink) const {
    const std::size_t cols = columns(), rowCount = rows();
    std::vector<int> natural(cols);
    for (std::size_t c = 0; c < cols; ++c) natural[c] = displayWidth(headers_[c]);
    for (std::size_t i = 0; i < rowCount * cols; ++i)
        natural[i % cols] = std::max(natural[i % cols], static_cast<int>(entries_[i].width));

    std::vector<int> shown = natural;
    if (look.width > 0) {
        const int cap = capFor(natural, look.width);
        for (int& w : shown) w = std::min(w, cap);
    }

    // Whole lines gather here and go out some 64 KiB at a time, so a long
    // table is never held twice.
    constexpr std::size_t kPiece = 64 * 1024;
    std::string out;
    out.reserve(kPiece + 1024);

    auto putCell = [&](std::size_t c, std::string_view text, int width, std::string_view sgr) {
        const bool last = c + 1 == cols;
        if (width > shown[c]) {
            // The cut text is measured again: when a two-cell character does not fit before the
            // ellipsis, it comes out narrower than the column.
            const std::string cut = cutToWidth(text, shown[c]);
            appendPadded(out, cut, displayWidth(cut), last ? 0 : shown[c], sgr);
        } else {
            appendPadded(out, text, width, last ? 0 : shown[c], sgr);
        }
        if (!last) {
            out.append(kSeparator, ' ');
            return;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();  // an empty last cell
        out += '\n';
        // Tested only after a line end, so a piece holds whole lines and may pass kPiece by part
        // of the last one.
        if (out.size() >= kPiece) {
            sink.write(out.data(), static_cast<std::streamsize>(out.size()));
            out.clear();
        }
    };
    for (std::size_t c = 0; c < cols; ++c)
        putCell(c, headers_[c], displayWidth(headers_[c]), look.color ? "\x1b[1m" : "");
    for (std::size_t i = 0; i < rowCount * cols; ++i) {
        const Entry& e = entries_[i];
        putCell(i % cols, textOf(i), static_cast<int>(e.width), look.color ? sgrOf(e.tone) : "");
    }
    sink.write(out.data(), static_cast<std::streamsize>(out.size()));
}

}  // namespace vesk::cmd
