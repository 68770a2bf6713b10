#include "quarl/json_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/// The bracket count, one byte at a time, from `i` on at `depth`: the end of
/// the value, npos when it does not end, or `stop` once reached.
struct Count {
    std::size_t i;
    std::size_t depth;
    bool ended = false;  ///< the value ended (at i) or cannot end (i is npos)
};

Count countBytes(std::string_view s, Count c, std::size_t stop) {
    while (c.i < stop) {
        switch (kBracketRole[static_cast<unsigned char>(s[c.i])]) {
        case 1: ++c.depth; break;
        case 2:
            if (--c.depth == 0) return {c.i + 1, 0, true};
            break;
        case 3:
            c.i = stringEnd(s, c.i);
            if (c.i == std::string_view::npos) return {c.i, 0, true};
            continue;
        default: break;
        }
        ++c.i;
    }
    return c;
}

#if defined(__SSE2__)
/// Set bits in a block's mask: few, since brackets are sparse.
unsigned bitCount(unsigned m) {
    unsigned n = 0;
    for (; m != 0; m &= m - 1) ++n;
    return n;
}

/// The bracket count sixteen bytes at a time, for as long as no backslash
/// turns up and no block could bring the count to zero; from such a block
/// on, the byte loop takes over.
Count countBlocks(std::string_view s, Count c) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // '{' and '[' differ from '}' and ']' by two, and from each other only
    // in bit 5: with it cleared, one comparison finds both of a pair.
    const __m128i noBit5 = _mm_set1_epi8(static_cast<char>(~0x20));
    const __m128i open = _mm_set1_epi8('[' & ~0x20);
    const __m128i close = _mm_set1_epi8(']' & ~0x20);
    auto bits = [](__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); };
    bool inString = false;  // at c.i, after an opening quote
    while (c.i + 16 <= s.size()) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + c.i));
        if (bits(_mm_cmpeq_epi8(x, backslash)) != 0) break;
        const unsigned quotes = bits(_mm_cmpeq_epi8(x, quote));
        const __m128i folded = _mm_and_si128(x, noBit5);
        unsigned opens = bits(_mm_cmpeq_epi8(folded, open));
        unsigned closes = bits(_mm_cmpeq_epi8(folded, close));
        bool endsInString = inString;
        if (quotes != 0 || inString) {
            // Bit k of `inside` is set when byte k follows an odd number of
            // quotes, counted from the block's start and the string it opens in.
            unsigned inside = quotes;
            inside ^= inside << 1;
            inside ^= inside << 2;
            inside ^= inside << 4;
            inside ^= inside << 8;
            if (inString) inside = ~inside;
            opens &= ~inside;
            closes &= ~inside;
            endsInString = (inside & 0x8000) != 0;
        }
        if (closes != 0) {
            const unsigned n = bitCount(closes);
            if (n >= c.depth) break;  // counted again, byte by byte
            c.depth -= n;
        }
        if (opens != 0) c.depth += bitCount(opens);
        inString = endsInString;
        c.i += 16;
    }
    if (inString) {
        // The byte loop starts outside strings: finish this one first. The
        // blocks before had no backslash, so none escapes the next byte.
        c.i = stringEnd(s, c.i - 1);
        if (c.i == std::string_view::npos) return {c.i, 0, true};
    }
    return c;
}
#endif

}  // namespace

std::size_t stringEnd(std::string_view s, std::size_t i) {
    const char* first = s.data() + i + 1;
    const char* end = s.data() + s.size();
    for (const char* p = first; p < end;) {
        const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (quote == nullptr) break;
        std::size_t backslashes = 0;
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
        const std::size_t start = i;
        while (i < s.size() && !isJsonSpace(s[i]) && std::string_view(",:[]{}\"").find(s[i]) == std::string_view::npos)
            ++i;
        return i > start ? i : std::string_view::npos;
    }
    // Block by block where it may, and a stretch byte by byte where it may not.
    constexpr std::size_t kStretch = 64;
    Count c{i + 1, 1};
    while (!c.ended && c.i < s.size()) {
#if defined(__SSE2__)
        c = countBlocks(s, c);
        if (c.ended) break;
#endif
        c = countBytes(s, c, std::min(s.size(), c.i + kStretch));
    }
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
