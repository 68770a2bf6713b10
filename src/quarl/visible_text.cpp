/*
 * Walks text from the left, taking printable ASCII as it is, escaping other ASCII and decoding the
 * rest as UTF-8. needsVisibleEscapes and visibleText make the same decisions through
 * sequenceLength and isC1, so a change to one has to be made in the other. visiblePrefix cuts
 * first and escapes afterwards, so its limit counts input bytes and the result can be longer.
 */
#include "quarl/visible_text.h"

#include <fmt/format.h>

namespace quarl {
namespace {

// The length of the well-formed UTF-8 sequence at `pos`, or 0.
std::size_t sequenceLength(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(pos);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xbf;
    // The leads c0 and c1 could only start overlong forms, so they fall through to 0.
    if (c >= 0xc2 && c <= 0xdf) n = 2;
    else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        // Below a0 the second byte would make an overlong form; the bound for f0 does the same for
        // four bytes.
        if (c == 0xe0) lo = 0xa0;
        if (c == 0xed) hi = 0x9f;  // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        if (c == 0xf0) lo = 0x90;
        // f4 8f bf bf is U+10FFFF, the last code point.
        if (c == 0xf4) hi = 0x8f;
    } else {
        return 0;
    }
    // Has to precede the reads below, which would otherwise run past the end of a cut-off
    // sequence.
    if (pos + n > s.size()) return 0;
    if (byte(pos + 1) < lo || byte(pos + 1) > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(pos + i) < 0x80 || byte(pos + i) > 0xbf) return 0;
    return n;
}

// Needs a len from sequenceLength, which has already made sure that the second byte is at least
// 0x80.
bool isC1(std::string_view s, std::size_t pos, std::size_t len) {
    return len == 2 && static_cast<unsigned char>(s[pos]) == 0xc2 && static_cast<unsigned char>(s[pos + 1]) < 0xa0;
}

}  // namespace

bool needsVisibleEscapes(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            ++i;
            continue;
        }
        // A tab counts as well, so the answer fits visibleText without keepTabs.
        if (c < 0x80) return true;  // C0 control or DEL
        const std::size_t len = sequenceLength(text, i);
        if (len == 0 || isC1(text, i, len)) return true;
        i += len;
    }
    return false;
}

std::string visibleText(std::string_view text, bool keepTabs) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += keepTabs ? "\t" : "\\t"; break;
                default: out += fmt::format("\\u{:04x}", c);
            }
            ++i;
            continue;
        }
        const std::size_t len = sequenceLength(text, i);
        if (len == 0) {
            // Only one byte is skipped, so that the next gets its own chance: e2 followed by "A"
            // gives "\xe2A".
            out += fmt::format("\\x{:02x}", c);
            ++i;
        } else if (isC1(text, i, len)) {
            // After the lead c2 the second byte equals the code point: c2 9b is U+009B.
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[i + 1]));
            i += len;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string visiblePrefix(std::string_view text, std::size_t limit) {
    // Past this line text[limit] exists, so the loop below may read it.
    if (text.size() <= limit) return visibleText(text);
    // Back up to the start of a sequence, so the cut does not show as bad bytes.
    std::size_t cut = limit;
    while (cut > 0 && limit - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    // With limit 4, "abc€" has its cut inside the three bytes of "€"; it moves back to 3 and the
    // result is "abc…".
    return visibleText(text.substr(0, cut)) + "…";
}

}  // namespace quarl
