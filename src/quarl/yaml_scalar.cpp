/*
 * Decides what type a plain YAML scalar reads as and, on the writing side, whether a text can go
 * out plain or must be quoted. Both directions share the same recognisers: needsQuotes asks the
 * boolean, integer, float and null tests whether they would claim a text, and appendScalar quotes
 * it if one does. Widening a recogniser therefore changes what is read as a typed value and also
 * what is written in quotes. The functions keep no state between calls.
 */
#include "quarl/yaml_scalar.h"

#include <fmt/format.h>

#include <array>
#include <limits>

#include "quarl/codec_text.h"
#include "quarl/codec_time.h"
#include "visible/visible_text.h"

namespace quarl::yaml {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool oneOf(std::string_view s, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (s == w) return true;
    return false;
}

// The 99 lies above every base plainInt uses, so its single test `d >= base` turns away letters
// and signs as well as digits too big for the base, such as '2' in binary.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

/// Digits and "_" from `i`, at least one digit first; advances past them.
bool digitRun(std::string_view s, std::size_t& i) {
    // A leading "_" is refused with `i` left where it was, while "1_000" is consumed whole.
    if (i >= s.size() || !isDigit(s[i])) return false;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
    return true;
}

/// [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)? — YAML 1.1 base-60 numbers.
bool isSexagesimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digitRun(s, i)) return false;
    int groups = 0;
    while (i < s.size() && s[i] == ':') {
        ++i;
        const std::size_t start = i;
        while (i < s.size() && isDigit(s[i]) && i - start < 2) ++i;
        // The loop takes at most two digits, and a pair must start with 0 to 5: "1:30" and "1:5"
        // pass, "1:75" does not. A third digit, as in "1:234", is left over and fails the
        // end-of-text test below.
        if (i == start || (i - start == 2 && s[start] > '5')) return false;
        ++groups;
    }
    if (groups == 0) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
    }
    return i == s.size();
}

/// Characters that YAML can hold unescaped in a scalar ("printable", minus
/// line breaks, tab, NEL, the line and paragraph separators and the BOM).
bool printable(char32_t c) {
    if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0xFEFF) return false;
    if (c >= 0x80 && c < 0xA0) return false;
    if (c >= 0xD800 && c < 0xE000) return false;
    // Bidirectional and zero-width characters are written as escapes, so
    // that a terminal showing the YAML cannot reorder or hide its text.
    if (visible::isUnshownCharacter(c)) return false;
    return c != 0xFFFE && c != 0xFFFF;
}

// Ill-formed UTF-8 counts as unprintable, which sends such text to appendQuoted, where the bad
// bytes are replaced.
bool allPrintable(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8Length(s, i);
        if (n == 0 || !printable(utf8Decode(s, i, n))) return false;
        i += n;
    }
    return true;
}

void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8Length(s, i);
        // Moving on by a single byte lets decoding pick up again at the next well-formed
        // character, and gives each skipped byte its own replacement.
        if (n == 0) {
            out += "\uFFFD";
            ++i;
            continue;
        }
        const char32_t c = utf8Decode(s, i, n);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case 0: out += "\\0"; break;
        default:
            if (printable(c)) out.append(s.substr(i, n));
            else fmt::format_to(std::back_inserter(out), "\\u{:04X}", static_cast<std::uint32_t>(c));
        }
        i += n;
    }
    out += '"';
}

}  // namespace

// An empty result means "not a boolean", which differs from false: needsQuotes tests only whether
// there is a result, so the text "no" is quoted just as "yes" is. Case matters, and "tRUE" is
// plain text.
std::optional<bool> plainBool(std::string_view s) {
    if (oneOf(s, {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON", "y", "Y"})) return true;
    if (oneOf(s, {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF", "n", "N"})) return false;
    return std::nullopt;
}

// Drops the underscores, takes the sign, picks the base from the prefix and gathers the magnitude
// unsigned, applying the sign last. "0x_1F" gives 31, "010" gives 8 and "-0b11" gives -3.
IntForm plainInt(std::string_view text, std::int64_t& out) {
    std::string s;
    for (char c : text)
        if (c != '_') s += c;
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    // A prefix counts only when something follows it. "0x" alone falls through to the octal branch
    // and fails on the 'x', while a lone "0" stays decimal because that branch needs a second
    // character.
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) base = 16, i += 2;
    else if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'o' || s[i + 1] == 'O')) base = 8, i += 2;
    else if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'b' || s[i + 1] == 'B')) base = 2, i += 2;
    else if (s.size() - i > 1 && s[i] == '0') base = 8, i += 1;
    // A lone sign has nothing left to read here. The leading "_" is looked for in the original
    // text, since `s` has already lost it.
    if (i >= s.size() || text.empty() || text[0] == '_') return IntForm::NotInteger;
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    std::uint64_t value = 0;
    bool tooLarge = false;
    for (; i < s.size(); ++i) {
        const int d = digitValue(s[i]);
        if (d >= base) return IntForm::NotInteger;
        // Tested before multiplying, so `value` never passes 2^63 and cannot wrap. After an
        // overflow the loop still runs on, because a bad digit further along makes the text no
        // integer at all rather than one too large.
        if (value > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) tooLarge = true;
        else value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    // A magnitude of exactly 2^63 fits only with a minus sign: -9223372036854775808 is accepted,
    // 9223372036854775808 is too large.
    if (tooLarge || (!negative && value == limit)) return IntForm::TooLarge;
    // Negating while still unsigned avoids the signed overflow that the smallest 64-bit value
    // would cause.
    out = negative ? static_cast<std::int64_t>(~value + 1) : static_cast<std::int64_t>(value);
    return IntForm::Integer;
}

// Digits alone are not a float, a point or an exponent is needed: "12" is refused, while "12.",
// ".5" and "1e3" pass. A lone "." fails for want of a digit on either side.
bool isPlainFloat(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::string_view rest = s.substr(i);
    if (oneOf(rest, {".inf", ".Inf", ".INF"})) return true;
    if (i == 0 && oneOf(rest, {".nan", ".NaN", ".NAN"})) return true;
    if (isSexagesimal(s)) return true;
    const bool whole = digitRun(s, i);
    bool point = false;
    bool fraction = false;
    if (i < s.size() && s[i] == '.') {
        point = true;
        ++i;
        fraction = i < s.size() && isDigit(s[i]);
        while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
    }
    if (!whole && !fraction) return false;
    bool exponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= s.size() || !isDigit(s[i])) return false;
        while (i < s.size() && isDigit(s[i])) ++i;
        exponent = true;
    }
    return i == s.size() && (point || exponent);
}

bool isNullWord(std::string_view s) { return oneOf(s, {"", "~", "null", "Null", "NULL"}); }

bool needsQuotes(std::string_view s) {
    if (s.empty() || isNullWord(s) || plainBool(s) || isPlainFloat(s) || isSexagesimal(s)) return true;
    std::int64_t ignored = 0;
    // Integers too large to store are quoted too, since another reader could still take them for
    // numbers.
    if (plainInt(s, ignored) != IntForm::NotInteger || looksLikeYamlTimestamp(s)) return true;
    if (s == "=" || s == "<<" || !allPrintable(s)) return true;
    // Readers strip blanks around a plain scalar, and a final ':' would turn the text into a
    // mapping key.
    if (s.front() == ' ' || s.back() == ' ' || s.back() == ':') return true;
    if (s.starts_with("---") || s.starts_with("...")) return true;
    constexpr std::string_view indicators = "?:,[]{}#&*!|>'\"%@`";
    if (indicators.find(s.front()) != std::string_view::npos) return true;
    // A dash opens a list entry only when alone or before a space, so "-x" stays plain.
    if (s.front() == '-' && (s.size() == 1 || s[1] == ' ')) return true;
    return s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos;
}

void appendScalar(std::string& out, std::string_view s) {
    if (needsQuotes(s)) appendQuoted(out, s);
    else out.append(s);
}

}  // namespace quarl::yaml
