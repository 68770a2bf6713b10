/*
 * Decodes base64 in one pass, using a lookup table built at compile time. decodeBase64 gathers
 * sextets into a group of four and emit turns each finished group into bytes. Padding ends the
 * pass: the short group is written, and what follows may only be line breaks. On a fault the bytes
 * decoded so far stay in the result beside the error.
 */
#include "quarl/base64.h"

#include <array>
#include <cstdint>

namespace quarl {
namespace {

constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> makeTable() {
    std::array<std::uint8_t, 256> t{};
    t.fill(kInvalid);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The index goes through unsigned char so that bytes from 0x80 up do not become negative where
    // char is signed.
    for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return t;
}

constexpr auto kTable = makeTable();

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

Error corrupt(std::size_t offset) { return Error("illegal base64 data at input byte " + std::to_string(offset)); }

// Appends the bytes of a group of `count` sextets (2 to 4).
void emit(std::string& out, const std::array<std::uint8_t, 4>& s, int count) {
    // Packs four 6-bit values into 24 bits: "TWFu" gives 19, 22, 5, 46, which is 0x4D616E, the
    // bytes "Man". Two sextets carry one whole byte and three carry two, hence the checks on
    // count.
    std::uint32_t v = (std::uint32_t{s[0]} << 18) | (std::uint32_t{s[1]} << 12) | (std::uint32_t{s[2]} << 6) | s[3];
    out.push_back(static_cast<char>(v >> 16));
    if (count > 2) out.push_back(static_cast<char>((v >> 8) & 0xff));
    if (count > 3) out.push_back(static_cast<char>(v & 0xff));
}

std::size_t skipLineBreaks(std::string_view text, std::size_t at) {
    while (at < text.size() && isLineBreak(text[at])) ++at;
    return at;
}

}  // namespace

Base64Decoded decodeBase64(std::string_view text) {
    Base64Decoded result;
    result.bytes.reserve(text.size() / 4 * 3);
    std::array<std::uint8_t, 4> group{};
    int count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        char c = text[at];
        std::uint8_t v = kTable[static_cast<unsigned char>(c)];
        if (v != kInvalid) {
            group[count++] = v;
            ++at;
            if (count == 4) {
                emit(result.bytes, group, 4);
                group = {};
                count = 0;
            }
            continue;
        }
        if (isLineBreak(c)) {
            ++at;
            continue;
        }
        // Padding may complete a group of two ("==") or three ("=") characters.
        if (c != '=' || count < 2) {
            result.error = corrupt(at);
            return result;
        }
        ++at;
        if (count == 2) {
            at = skipLineBreaks(text, at);
            if (at == text.size()) {
                // The text ended after a single "=" where two were due, so the offset is one past
                // the last byte.
                result.error = corrupt(text.size());
                return result;
            }
            if (text[at] != '=') {
                result.error = corrupt(at);
                return result;
            }
            ++at;
        }
        emit(result.bytes, group, count);
        at = skipLineBreaks(text, at);
        if (at < text.size()) result.error = corrupt(at);
        return result;
    }
    // The text ended inside a group that was never padded.
    if (count > 0) {
        std::size_t start = text.size();
        // Steps back over `count` sextets, not counting line breaks, to report where the open
        // group starts: "TWFuTQ" ends with count 2, so the offset is 4.
        for (int seen = 0; seen < count;) {
            --start;
            if (!isLineBreak(text[start])) ++seen;
        }
        result.error = corrupt(start);
    }
    return result;
}

}  // namespace quarl
