/*
 * Escaping runs in two stages: a byte scan finds out whether there is anything to escape, and only
 * then is the text decoded character by character and rebuilt. Text without controls is copied as
 * it is, without decoding.
 */
#include "tui/printable.h"

#include <fmt/format.h>

#include "tui/text.h"

namespace tui {
namespace {

bool isControl(char32_t r) { return r < 0x20 || r == 0x7f || (r >= 0x80 && r <= 0x9f); }

}  // namespace

// Bytes are enough here: in UTF-8 the values below 0x20 and 0x7f never occur inside a longer
// character.
bool HasControls(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7f) return true;
        // C1 controls are U+0080 to U+009F: 0xC2 and a byte 0x80 to 0x9F.
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

std::string Printable(std::string_view text) {
    if (!HasControls(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        // DecodeRune moves pos past the character, so start to pos spans its source bytes.
        const char32_t r = DecodeRune(text, pos);
        if (r == '\n') out += "\\n";
        else if (r == '\t') out += "\\t";
        else if (r == '\r') out += "\\r";
        else if (r < 0x20 || r == 0x7f) out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
        else if (isControl(r)) out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
        else out.append(text.substr(start, pos - start));
    }
    return out;
}

}  // namespace tui
