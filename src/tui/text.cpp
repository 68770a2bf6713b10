/*
 * Measures, cuts, pads and splits UTF-8 text by the terminal cells it fills, and converts between
 * bytes and code points. DecodeRune steps through a string by a position the caller holds,
 * RuneWidth looks each code point up in the two constant tables, and EscapeLength lets the loops
 * pass over escape sequences as taking no cells. Width combines the three, and Truncate and
 * PadRight rely on it. Widths add up code point by code point, so an emoji joined from several
 * parts counts as the sum of those parts.
 */
#include "tui/text.h"

#include "visible/visible_text.h"

#include <algorithm>
#include <iterator>

namespace tui {
namespace {

// Both ends belong to the range.
struct Range {
    char32_t first;
    char32_t last;
};

// Combining marks and other code points that take no cell of their own.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0x1F3FB, 0x1F3FF}, {0xE0000, 0xE0FFF},
};

// East Asian wide and full-width characters, and the emoji shown two cells wide.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Binary search, so a table must stay sorted with no overlaps. For 0x0484 in kZeroWidth the search
// stops at the range from 0x0591; the one before it, 0x0483 to 0x0489, holds the value. 0x0490
// lands on the same range but lies past its end.
template <std::size_t N>
bool inTable(const Range (&table)[N], char32_t r) {
    auto it = std::upper_bound(std::begin(table), std::end(table), r,
                               [](char32_t v, const Range& range) { return v < range.first; });
    return it != std::begin(table) && r <= std::prev(it)->last;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Needs `pos` inside `s`. Each call moves `pos` on by at least one byte, so loops over it end. A
// malformed sequence gives U+FFFD and uses up only its first byte: C3 41 yields U+FFFD, then 'A'.
char32_t DecodeRune(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(pos);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    // A length of 0 marks a continuation byte with no lead before it.
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || c > 0xF4 || pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte. For E2 82 AC it is 0x0F, leaving 2; the
    // loop then makes 0x82 and finally 0x20AC.
    char32_t r = c & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if (!isContinuation(byte(pos + i))) {
            ++pos;
            return 0xFFFD;
        }
        r = (r << 6) | (byte(pos + i) & 0x3F);
    }
    // Smallest value for each length, which refuses overlong forms: C0 80 would decode to 0, below
    // 0x80.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (r < kMin[len] || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return r;
}

// The length follows from the value alone, with no check for surrogates or values past 0x10FFFF.
// 0xE9 becomes C3 A9.
void AppendRune(std::string& out, char32_t r) {
    if (r < 0x80) {
        out += static_cast<char>(r);
    } else if (r < 0x800) {
        out += static_cast<char>(0xC0 | (r >> 6));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else if (r < 0x10000) {
        out += static_cast<char>(0xE0 | (r >> 12));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (r >> 18));
        out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    }
}

std::u32string ToRunes(std::string_view s) {
    std::u32string out;
    // Enough for any input, as each code point uses up at least one byte.
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) out += DecodeRune(s, pos);
    return out;
}

std::string FromRunes(std::u32string_view runes) {
    std::string out;
    out.reserve(runes.size());
    for (char32_t r : runes) AppendRune(out, r);
    return out;
}

bool IsPrintable(std::string_view s) { return !visible::needsVisibleEscapes(s); }

std::string Printable(std::string_view s) { return visible::visibleText(s); }

int RuneWidth(char32_t r) {
    if (r < 0x20 || (r >= 0x7F && r < 0xA0)) return 0;
    if (r < 0x300) return 1;
    // Must come before the wide table: the skin tone modifiers 0x1F3FB to 0x1F3FF are in both, and
    // count as 0 here.
    if (inTable(kZeroWidth, r)) return 0;
    if (inTable(kWide, r)) return 2;
    return 1;
}

// Expects an ESC at `pos`. The result is at least 1 and never reaches past the end; an unfinished
// sequence takes the rest of the text. "\x1b[31mX" gives 5.
std::size_t EscapeLength(std::string_view s, std::size_t pos) {
    if (pos + 1 >= s.size()) return 1;
    char kind = s[pos + 1];
    if (kind == '[') {  // CSI: parameters, then one final byte in @..~
        for (std::size_t i = pos + 2; i < s.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 0x40 && c <= 0x7E) return i + 1 - pos;
        }
        return s.size() - pos;
    }
    if (kind == ']') {  // OSC: up to BEL or ESC backslash
        for (std::size_t i = pos + 2; i < s.size(); ++i) {
            if (s[i] == '\a') return i + 1 - pos;
            if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '\\') return i + 2 - pos;
        }
        return s.size() - pos;
    }
    return 2;
}

// The widest line counts, not the sum: "ab\ncde" gives 3. Control characters, tabs included, add
// nothing.
int Width(std::string_view s) {
    int widest = 0;
    int line = 0;
    for (std::size_t pos = 0; pos < s.size();) {
        char c = s[pos];
        if (c == '\x1b') {
            pos += EscapeLength(s, pos);
        } else if (c == '\n') {
            widest = std::max(widest, line);
            line = 0;
            ++pos;
        } else if (static_cast<unsigned char>(c) < 0x80) {
            line += RuneWidth(static_cast<unsigned char>(c));
            ++pos;
        } else {
            line += RuneWidth(DecodeRune(s, pos));
        }
    }
    return std::max(widest, line);
}

// Agrees with SplitLines: empty text is one line, and a final newline opens one more.
int Height(std::string_view s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')) + 1; }

std::vector<std::string> SplitLines(std::string_view s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = s.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(s.substr(start));
            return lines;
        }
        lines.emplace_back(s.substr(start, end - start));
        start = end + 1;
    }
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

// Meant for a single line, since `used` runs on across newlines. With 4 cells and a one-cell tail,
// "abcdef" keeps "abc" plus the tail. The tail itself is not cut, so it has to fit in `cells`.
std::string Truncate(std::string_view s, int cells, std::string_view tail) {
    if (Width(s) <= cells) return std::string(s);
    int room = std::max(0, cells - Width(tail));
    std::string out;
    bool styled = false;
    int used = 0;
    for (std::size_t pos = 0; pos < s.size();) {
        if (s[pos] == '\x1b') {
            std::size_t len = EscapeLength(s, pos);
            out.append(s.substr(pos, len));
            styled = true;
            pos += len;
            continue;
        }
        std::size_t start = pos;
        int w = RuneWidth(DecodeRune(s, pos));
        // A wide character that would straddle the limit is left out, so the result can be a cell
        // short. Marks of width 0 still follow their base character when the room is used up.
        if (used + w > room) break;
        used += w;
        out.append(s.substr(start, pos - start));
    }
    out += tail;
    // The cut may have dropped the sequence that ends a style, which would then spill into what is
    // drawn next.
    if (styled) out += "\x1b[0m";
    return out;
}

std::string PadRight(std::string_view s, int cells) {
    std::string out(s);
    int w = Width(s);
    // Counts cells rather than bytes; text already wide enough is returned unchanged.
    if (w < cells) out.append(static_cast<std::size_t>(cells - w), ' ');
    return out;
}

std::string StripEscapes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        if (s[pos] == '\x1b') {
            pos += EscapeLength(s, pos);
        } else {
            // Copying bytes undecoded keeps malformed input as it was, and ESC cannot occur inside
            // a multi-byte UTF-8 character.
            out += s[pos++];
        }
    }
    return out;
}

}  // namespace tui
