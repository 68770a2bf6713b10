#include <string>
#include <string_view>

#include "quarl/http.h"

namespace quarl {
namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string percentEncode(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

// "." and ".." are spelled with escaped dots: as they are, a proxy or server
// that normalises the path would read them as "this" and "the parent"
// collection, and the request would act on another resource.
std::string escapePathSegment(std::string_view s) {
    if (s == ".") return "%2E";
    if (s == "..") return "%2E%2E";
    return percentEncode(s);
}
std::string escapeQueryValue(std::string_view s) { return percentEncode(s); }

}  // namespace quarl
