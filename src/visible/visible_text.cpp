/*
 * Rewrites text so that control, bidirectional and invisible characters appear as printable
 * escapes. isUnshownCharacter decides by code point; the scan in needsVisibleEscapes and the
 * rewriting in appendVisibleText both ask it once utf8Length has accepted the bytes, so the two
 * have to stay in step. visibleText and visiblePrefix wrap appendVisibleText with a fixed style,
 * while holdsControl works on raw bytes and reports control characters alone.
 */
#include "visible/visible_text.h"

#include <fmt/format.h>

#include "visible/utf8.h"

namespace visible {

bool isUnshownCharacter(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return true;
    return c == 0x061c || (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
           (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

bool holdsControl(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, a byte such as 0xe2 is negative and would pass the test for values
        // below 0x20, hence the cast.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return true;
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) < 0xa0)
            return true;
    }
    return false;
}

bool needsVisibleEscapes(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            ++i;
            continue;
        }
        if (c < 0x80) return true;  // C0 control or DEL
        const std::size_t len = utf8Length(text, i);
        if (len == 0 || isUnshownCharacter(utf8Decode(text, i, len))) return true;
        i += len;
    }
    return false;
}

void appendVisibleText(std::string& out, std::string_view text, VisibleStyle style) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // With line ends kept, so is the "\r\n" of a program's output: the
        // pair only ends a line, where a lone "\r" could overwrite one.
        const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        // For a kept "\r\n" this pass copies the "\r" alone; the "\n" counts as a line end by
        // itself on the next pass.
        if ((c >= 0x20 && c < 0x7f) || (c == '\t' && style.keepTabs) || (lineEnd && style.keepLineEnds)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            if (style.namedControls && c == '\n') out += "\\n";
            else if (style.namedControls && c == '\r') out += "\\r";
            else if (style.namedControls && c == '\t') out += "\\t";
            else out += fmt::format("\\u{:04x}", c);
            ++i;
            continue;
        }
        const std::size_t len = utf8Length(text, i);
        if (len == 0) {
            // One byte is consumed, not a guessed length, so a sequence cut to e2 82 becomes
            // "\xe2\x82" and a good character after it is still read whole.
            out += fmt::format("\\x{:02x}", c);
            ++i;
            continue;
        }
        const char32_t cp = utf8Decode(text, i, len);
        if (isUnshownCharacter(cp)) out += visibleEscape(cp);
        else out.append(text.substr(i, len));
        i += len;
    }
}

std::string visibleEscape(char32_t c) { return fmt::format("\\u{:04x}", static_cast<std::uint32_t>(c)); }

std::string visibleText(std::string_view text, bool keepTabs) {
    std::string out;
    out.reserve(text.size());
    appendVisibleText(out, text, VisibleStyle{.keepTabs = keepTabs});
    return out;
}

std::string visiblePrefix(std::string_view text, std::size_t limit) {
    // Past this test text[limit] exists, so the loop below may look at the first byte left out.
    // With "abc€" and limit 5, the bytes at 5 and 4 are continuation bytes, cut stops at 3 and the
    // result is "abc…".
    if (text.size() <= limit) return visibleText(text);
    // Back up to the start of a sequence, so the cut does not show as bad bytes.
    std::size_t cut = limit;
    while (cut > 0 && limit - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    return visibleText(text.substr(0, cut)) + "…";
}

}  // namespace visible
