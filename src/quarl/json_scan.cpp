/*
 * Works out offsets in JSON text by walking its bytes, without building values or checking
 * grammar. firstValueEnd skips leading white space and picks a path by the first byte: stringEnd
 * for a string, countBytes for a bracketed value, a short loop for anything else. countBytes calls
 * stringEnd too, so brackets inside strings never reach the count. The other two scans are
 * separate walks, and no state is kept between calls.
 */
#include "quarl/json_scan.h"

#include <array>
#include <cstring>

#include "quarl/codec_text.h"

namespace quarl::codec {
namespace {

/// What a byte means to the bracket count: 1 opens, 2 closes, 3 starts a string.
constexpr std::array<unsigned char, 256> kBracketRole = [] {
    std::array<unsigned char, 256> t{};
    t['{'] = t['['] = 1;
    t['}'] = t[']'] = 2;
    t['"'] = 3;
    return t;
}();

/// The bracket count from `i` on at `depth`: the end of the value, npos
/// when it does not end, or `stop` once reached.
struct Count {
    std::size_t i;
    std::size_t depth;
    bool ended = false;  ///< the value ended (at i) or cannot end (i is npos)
};

// Needs a depth of at least 1 on entry, since the unsigned depth would wrap at a closing bracket.
// The kinds of bracket are not matched: {"a":[1}] ends at its last byte.
Count countBytes(std::string_view s, Count c, std::size_t stop) {
    while (c.i < stop) {
        switch (kBracketRole[static_cast<unsigned char>(s[c.i])]) {
        case 1: ++c.depth; break;
        case 2:
            if (--c.depth == 0) return {c.i + 1, 0, true};
            break;
        case 3:
            // The offset is already past the closing quote, hence continue; it may also lie beyond
            // `stop`.
            c.i = stringEnd(s, c.i);
            if (c.i == std::string_view::npos) return {c.i, 0, true};
            continue;
        default: break;
        }
        ++c.i;
    }
    return c;
}

}  // namespace

std::size_t stringEnd(std::string_view s, std::size_t i) {
    const char* first = s.data() + i + 1;
    const char* end = s.data() + s.size();
    for (const char* p = first; p < end;) {
        const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (quote == nullptr) break;
        std::size_t backslashes = 0;
        // Stopping at `first` keeps the count inside the string. In "a\\" two backslashes escape
        // each other and the quote closes; after a single one the search goes on.
        while (quote - backslashes > first && quote[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0) return static_cast<std::size_t>(quote - s.data()) + 1;
        p = quote + 1;
    }
    return std::string_view::npos;
}

std::size_t firstValueEnd(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isJsonSpace(s[i])) ++i;
    if (i == s.size()) return std::string_view::npos;
    if (s[i] == '"') return stringEnd(s, i);
    if (s[i] != '{' && s[i] != '[') {
        // For 12, the end is 2; a stray comma gives an empty run and so npos.
        const std::size_t start = i;
        while (i < s.size() && !isJsonSpace(s[i]) && std::string_view(",:[]{}\"").find(s[i]) == std::string_view::npos)
            ++i;
        return i > start ? i : std::string_view::npos;
    }
    const Count c = countBytes(s, {i + 1, 1}, s.size());
    return c.ended ? c.i : std::string_view::npos;
}

std::size_t stringFault(std::string_view s, bool control) {
    bool inside = false;
    std::size_t open = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (!inside) {
            if (c == '"') inside = true, open = i;
        } else if (c == '\\') {
            // Steps over the escaped byte, so \" does not close the string and a control character
            // after a backslash is not reported.
            ++i;
        } else if (c == '"') {
            inside = false;
        } else if (control && static_cast<unsigned char>(c) < 0x20) {
            return i;
        }
    }
    return inside ? open : s.size();
}

bool unclosed(std::string_view s) {
    const std::size_t start = s.find_first_not_of(" \t\r\n");
    // firstValueEnd also gives npos for blank text or a stray comma, so the first byte is tested
    // too.
    return start != std::string_view::npos && std::string_view("{[\"").find(s[start]) != std::string_view::npos &&
           firstValueEnd(s) == std::string_view::npos;
}

std::size_t firstInvalidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8Length(s, i);
        if (n == 0) return i;
        i += n;
    }
    return s.size();
}

}  // namespace quarl::codec
