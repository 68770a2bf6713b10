/*
 * SGR sequences are translated both ways between terminal text and CellStyle values. ParseStyled
 * walks a line, hands the parameters of each SGR sequence to ApplySgr, and groups the text between
 * them into runs. The style is passed by reference through both, so it carries over from one
 * sequence to the next and, if the caller keeps it, from one line to the next. SgrFor goes the
 * other way and builds one sequence from a style.
 */
#include "tui/sgr.h"

#include <charconv>

#include "tui/text.h"

namespace tui {
namespace {

// The result always has at least one entry: an empty string gives a single 0, which is how a bare
// "\x1b[m" comes to reset the style.
std::vector<int> splitParams(std::string_view params) {
    std::vector<int> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = params.find_first_of(";:", start);
        std::string_view part = params.substr(start, end == std::string_view::npos ? end : end - start);
        int value = 0;
        // On a part that is not a number or overflows, from_chars leaves value untouched, so it
        // too counts as 0.
        std::from_chars(part.data(), part.data() + part.size(), value);  // empty means 0
        out.push_back(value);
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// Reads an extended colour ("5;n" or "2;r;g;b") after a 38 or 48 at `i`.
Color extendedColor(const std::vector<int>& p, std::size_t& i) {
    // The index is left on the last parameter used, because the caller's loop then steps past it.
    // For "1;38;5;199" it goes from 1 to 3 and the colour is index 199; otherwise the 5 would be
    // read again as blink.
    if (i + 1 < p.size() && p[i + 1] == 5 && i + 2 < p.size()) {
        i += 2;
        return Color::Index(p[i] & 0xFF);
    }
    if (i + 1 < p.size() && p[i + 1] == 2 && i + 4 < p.size()) {
        auto c = [&](std::size_t k) { return static_cast<std::uint32_t>(p[k] & 0xFF); };
        // Packed as 0xRRGGBB: "2;255;128;0" gives 0xFF8000.
        Color color = Color::RGB(c(i + 2) << 16 | c(i + 3) << 8 | c(i + 4));
        i += 4;
        return color;
    }
    // An incomplete or unknown form gives the default colour and ends the caller's loop, since
    // what follows can't be told apart from colour arguments.
    i = p.size();
    return {};
}

void setAttr(CellStyle& s, std::uint8_t attr, bool on) {
    s.attrs = on ? static_cast<std::uint8_t>(s.attrs | attr) : static_cast<std::uint8_t>(s.attrs & ~attr);
}

}  // namespace

void ApplySgr(std::string_view params, CellStyle& style) {
    std::vector<int> p = splitParams(params);
    for (std::size_t i = 0; i < p.size(); ++i) {
        int v = p[i];
        switch (v) {
            case 0: style = {}; break;
            case 1: setAttr(style, kBold, true); break;
            case 2: setAttr(style, kFaint, true); break;
            case 3: setAttr(style, kItalic, true); break;
            case 4: setAttr(style, kUnderline, true); break;
            case 5: setAttr(style, kBlink, true); break;
            case 7: setAttr(style, kReverse, true); break;
            case 9: setAttr(style, kStrike, true); break;
            // Bold and faint share this one off code, so both bits are cleared together.
            case 22: setAttr(style, kBold | kFaint, false); break;
            case 23: setAttr(style, kItalic, false); break;
            case 24: setAttr(style, kUnderline, false); break;
            case 25: setAttr(style, kBlink, false); break;
            case 27: setAttr(style, kReverse, false); break;
            case 29: setAttr(style, kStrike, false); break;
            case 38: style.fg = extendedColor(p, i); break;
            case 39: style.fg = {}; break;
            case 48: style.bg = extendedColor(p, i); break;
            case 49: style.bg = {}; break;
            default:
                // The bright ranges map to indexes 8 to 15: 95 gives 95 - 90 + 8 = 13.
                if (v >= 30 && v <= 37) style.fg = Color::Index(v - 30);
                else if (v >= 40 && v <= 47) style.bg = Color::Index(v - 40);
                else if (v >= 90 && v <= 97) style.fg = Color::Index(v - 90 + 8);
                else if (v >= 100 && v <= 107) style.bg = Color::Index(v - 100 + 8);
                break;
        }
    }
}

std::vector<StyledRun> ParseStyled(std::string_view line, CellStyle& style) {
    std::vector<StyledRun> runs;
    auto text = [&]() -> std::string& {
        // A run is opened only when text arrives, not when the style changes. So no run is empty,
        // neighbouring runs differ in style, and a style set and undone with no text between
        // leaves no trace.
        if (runs.empty() || runs.back().style != style) runs.push_back({{}, style});
        return runs.back().text;
    };
    for (std::size_t pos = 0; pos < line.size();) {
        unsigned char c = static_cast<unsigned char>(line[pos]);
        if (c == 0x1b) {
            std::size_t len = EscapeLength(line, pos);
            std::string_view seq = line.substr(pos, len);
            // The shortest match is ESC, "[" and "m", hence the 3. The substr drops those three
            // bytes, so "\x1b[1m" passes on "1".
            if (seq.size() >= 3 && seq[1] == '[' && seq.back() == 'm') ApplySgr(seq.substr(2, seq.size() - 3), style);
            pos += len;
        } else if (c == '\t') {
            text() += ' ';
            ++pos;
        } else if (c < 0x20 || c == 0x7f) {
            ++pos;
        } else {
            std::size_t start = pos;
            // Bytes of 0x80 and above pass this test, which keeps multibyte UTF-8 characters whole
            // within one append.
            while (pos < line.size() && static_cast<unsigned char>(line[pos]) >= 0x20 && line[pos] != 0x7f &&
                   line[pos] != 0x1b)
                ++pos;
            text().append(line.substr(start, pos - start));
        }
    }
    return runs;
}

// Bold with underline gives "\x1b[1;4m". Nothing is ever switched off here, so the result is right
// only when the plain style is in force.
std::string SgrFor(const CellStyle& style) {
    std::string params;
    auto add = [&](std::string_view p) {
        if (!params.empty()) params += ';';
        params += p;
    };
    static constexpr std::pair<Attr, const char*> kCodes[] = {
        {kBold, "1"}, {kFaint, "2"}, {kItalic, "3"}, {kUnderline, "4"}, {kBlink, "5"}, {kReverse, "7"}, {kStrike, "9"},
    };
    for (auto [attr, code] : kCodes)
        if (style.attrs & attr) add(code);
    if (!style.fg.isDefault()) add(SgrParams(style.fg, false));
    if (!style.bg.isDefault()) add(SgrParams(style.bg, true));
    return params.empty() ? std::string() : "\x1b[" + params + "m";
}

}  // namespace tui
