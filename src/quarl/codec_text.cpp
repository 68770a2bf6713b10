/*
 * Turns byte offsets in UTF-8 text into line and column numbers, and tests code points for white
 * space. lineColumn starts a fresh place, has moveOver advance it across the text before the
 * offset, and formats it with describe. A caller may also keep one place and feed moveOver
 * successive pieces.
 */
#include "quarl/codec_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quarl {

bool isUnicodeSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

namespace {

/// Characters in [p, end): bytes that are not UTF-8 continuation bytes.
std::size_t characters(const char* p, const char* end) {
    return static_cast<std::size_t>(
        std::count_if(p, end, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void moveOver(TextPlace& place, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    const char* lineStart = nullptr;
    for (const char* q = p; q < end;) {
        q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(end - q)));
        if (q == nullptr) break;
        ++place.line;
        lineStart = ++q;
    }
    // Only characters after the last newline count towards the column: from column 5, "ab\ncd"
    // ends at column 3 of the next line, "ab" at column 7.
    if (lineStart != nullptr) {
        place.column = 1;
        p = lineStart;
    }
    place.column += characters(p, end);
}

std::string describe(TextPlace place) { return fmt::format("line {}, column {}", place.line, place.column); }

std::string lineColumn(std::string_view text, std::size_t offset) {
    TextPlace place;
    moveOver(place, text.substr(0, std::min(offset, text.size())));
    return describe(place);
}

}  // namespace quarl
