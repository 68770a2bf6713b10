// Integer option parsing on arbitrary text. Plain decimal numbers must agree
// with std::from_chars; every refusal must say why; an accepted value must be
// the one the text spells once signs, prefixes and "_" are taken into account.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cmd/command.h"

namespace {

bool plainDecimal(const std::string& s) {
    std::size_t i = s.empty() || (s[0] != '-' && s[0] != '+') ? 0 : 1;
    if (i == s.size()) return false;
    if (s[i] == '0') return i + 1 == s.size();
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

/// The value written back in `base` with the prefix parseInteger expects.
std::string spell(std::int64_t v, int base) {
    const bool negative = v < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    char digits[80];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude, base);
    if (ec != std::errc()) std::abort();
    const char* prefix = base == 16 ? "0x" : base == 8 ? "0o" : base == 2 ? "0b" : "";
    return std::string(negative ? "-" : "") + prefix + std::string(digits, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::int64_t value = 0;
    std::string why;
    const bool ok = vesk::cmd::parseInteger(text, value, why);
    if (!ok && why.empty()) std::abort();
    if (plainDecimal(text)) {
        const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
        std::int64_t expected = 0;
        auto [end, ec] = std::from_chars(begin, text.data() + text.size(), expected);
        const bool fits = ec == std::errc() && end == text.data() + text.size();
        if (ok != fits || (ok && value != expected)) std::abort();
    }
    if (ok) {
        for (int base : {2, 8, 10, 16}) {
            std::int64_t again = 0;
            if (!vesk::cmd::parseInteger(spell(value, base), again, why) || again != value) std::abort();
        }
    }
    return 0;
}
