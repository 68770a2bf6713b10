/*
 * Reads a signed 64-bit integer with an optional sign and a 0x, 0o, 0b or bare 0 prefix. On
 * failure it sets `why` and leaves `value` alone.
 */
#include <cstdint>
#include <limits>
#include <string>

#include "cmd/command.h"

namespace vesk::cmd {
namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above every base in use, so the caller's d >= base test rejects it.
    return 99;
}

}  // namespace

bool parseInteger(const std::string& text, std::int64_t& value, std::string& why) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    // A lone "0" stays decimal, "010" is 8, and "0x" fails for want of digits.
    if (i + 1 < text.size() && text[i] == '0') {
        char p = static_cast<char>(text[i + 1] | 0x20);
        if (p == 'x') base = 16;
        if (p == 'o') base = 8;
        if (p == 'b') base = 2;
        if (base != 10) {
            i += 2;
        } else {
            base = 8;  // a bare leading zero means octal
        }
    }
    // The magnitude is gathered as unsigned so that the most negative value fits.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = 0;
    // Digits only: no separators, so "1_0" and "_1" are not numbers.
    bool anyDigit = false, overflow = false;
    for (; i < text.size(); ++i) {
        int d = digitValue(text[i]);
        if (d >= base) {
            why = "invalid syntax";
            return false;
        }
        anyDigit = true;
        // Tests before multiplying: after 922337203685477580, a 7 fits but an 8 only with a minus
        // sign. The loop runs on, so a bad character later still counts as invalid syntax.
        if (magnitude > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) overflow = true;
        if (!overflow) magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    if (!anyDigit) {
        why = "invalid syntax";
        return false;
    }
    if (overflow) {
        why = "value out of range";
        return false;
    }
    // Negated while unsigned, where a magnitude of 2^63 cannot overflow.
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

}  // namespace vesk::cmd
