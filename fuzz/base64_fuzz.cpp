// The base64 decoder on arbitrary text. On success the bytes must encode back
// to the input without its line breaks, apart from the unused low bits of the
// last group, which any encoder writes as zero.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quarl/base64.h"

namespace {

std::string encode(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                                (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 63];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t v = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
        if (left == 2) v |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += left == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quarl::Base64Decoded decoded = quarl::decodeBase64(text);
    if (decoded.bytes.size() > size / 4 * 3) std::abort();
    if (decoded.error) {
        if (decoded.error->text().empty()) std::abort();
        return 0;
    }
    std::string compact;
    for (char c : text)
        if (c != '\n' && c != '\r') compact += c;
    const std::string again = encode(decoded.bytes);
    if (again.size() != compact.size()) std::abort();
    // The decoded bytes must agree with the text everywhere but in the bits
    // that the final group leaves unused.
    if (quarl::decodeBase64(again).bytes != decoded.bytes) std::abort();
    const std::size_t whole = compact.find('=') == std::string::npos ? compact.size() : compact.size() - 4;
    if (compact.compare(0, whole, again, 0, whole) != 0) std::abort();
    return 0;
}
