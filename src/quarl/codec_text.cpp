#include "quarl/codec_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quarl {

std::size_t utf8Length(std::string_view text, std::size_t pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(pos);
    const std::size_t left = text.size() - pos;
    auto tail = [&](std::size_t i) { return pos + i < text.size() && (byte(pos + i) & 0xC0) == 0x80; };
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !tail(1) || !tail(2)) return 0;
        const unsigned char c1 = byte(pos + 1);
        if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
        if (c == 0xED && c1 > 0x9F) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !tail(1) || !tail(2) || !tail(3)) return 0;
        const unsigned char c1 = byte(pos + 1);
        if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
        if (c == 0xF4 && c1 > 0x8F) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

char32_t utf8Decode(std::string_view text, std::size_t pos, std::size_t length) {
    auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
    switch (length) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

bool isUnicodeSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

namespace {

/// Characters in [p, end): bytes that are not UTF-8 continuation bytes.
/// Sixteen bytes at a time: each lane of `lanes` counts the continuation
/// bytes in its column, and is summed before it can overflow.
std::size_t characters(const char* p, const char* end) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    const std::size_t total = static_cast<std::size_t>(end - p);
    std::size_t continuations = 0;
    while (end - p >= 16) {
        Bytes lanes{};
        for (int i = 0; i < 255 && end - p >= 16; ++i, p += 16) {
            Bytes x;
            std::memcpy(&x, p, 16);
            // A comparison gives -1 where it holds: subtracting counts one.
            lanes -= reinterpret_cast<Bytes>((x & 0xC0) == 0x80);
        }
        for (int i = 0; i < 16; ++i) continuations += lanes[i];
    }
    for (; p < end; ++p) continuations += (static_cast<unsigned char>(*p) & 0xC0) == 0x80;
    return total - continuations;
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
