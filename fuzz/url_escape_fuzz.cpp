// URL path-segment and query-value escaping on arbitrary bytes: the result
// holds only unreserved characters and %XX escapes, and unescapes to the input;
// a path segment is never a dot segment.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quarl/http.h"

namespace {

bool unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // the escapes are written in upper case
}

void checkEscaped(std::string_view input, const std::string& escaped) {
    std::string back;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (unreserved(c)) {
            back += c;
            continue;
        }
        if (c != '%' || i + 2 >= escaped.size() || hexValue(escaped[i + 1]) < 0 || hexValue(escaped[i + 2]) < 0)
            std::abort();
        back += static_cast<char>(hexValue(escaped[i + 1]) * 16 + hexValue(escaped[i + 2]));
        i += 2;
    }
    if (back != input) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string segment = quarl::escapePathSegment(input);
    checkEscaped(input, segment);
    // A segment a path normaliser would remove or climb out of.
    if (segment == "." || segment == "..") std::abort();
    checkEscaped(input, quarl::escapeQueryValue(input));
    return 0;
}
