#include "cmd/duration.h"

#include <cstdint>

namespace vesk::cmd {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kMaxNs = kMaxDurationMs * kNsPerMs;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Nanoseconds per unit at the start of `rest`, with the unit's length.
std::pair<std::int64_t, std::size_t> unitAt(std::string_view rest) {
    if (rest.starts_with("ms")) return {kNsPerMs, 2};
    if (rest.starts_with("s")) return {1000 * kNsPerMs, 1};
    if (rest.starts_with("m")) return {60'000 * kNsPerMs, 1};
    if (rest.starts_with("h")) return {3'600'000 * kNsPerMs, 1};
    return {0, 0};
}

}  // namespace

std::expected<long, std::string> parseDuration(std::string_view text) {
    const std::string usual = "expected a duration such as 500ms, 30s, 1m or 2h30m";
    if (text == "0") return 0;
    if (text.empty()) return std::unexpected(usual);
    const std::string tooLong = "longer than the " + std::to_string(kMaxDurationMs / 3'600'000) + "h allowed";
    std::int64_t total = 0;
    bool nonZero = false;  // a digit other than 0 anywhere: never "no limit"
    std::size_t i = 0;
    while (i < text.size()) {
        // The whole part, checked against the limit digit by digit so that
        // no number of digits can overflow.
        std::int64_t whole = 0;
        std::size_t digits = 0;
        for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
            nonZero = nonZero || text[i] != '0';
            whole = whole * 10 + (text[i] - '0');
            if (whole > kMaxNs) return std::unexpected(tooLong);
        }
        // The fraction, to the nanosecond at most; further digits are read and dropped.
        std::int64_t fraction = 0, scale = 1;
        std::size_t fractionDigits = 0;
        if (i < text.size() && text[i] == '.') {
            for (++i; i < text.size() && isDigit(text[i]); ++i, ++fractionDigits) {
                nonZero = nonZero || text[i] != '0';
                if (scale < 1'000'000'000) {
                    fraction = fraction * 10 + (text[i] - '0');
                    scale *= 10;
                }
            }
            if (fractionDigits == 0) return std::unexpected(usual);
        }
        if (digits == 0 && fractionDigits == 0) return std::unexpected(usual);
        auto [perUnit, unitLength] = unitAt(text.substr(i));
        if (unitLength == 0) return std::unexpected(usual);
        i += unitLength;
        if (whole > (kMaxNs - total) / perUnit) return std::unexpected(tooLong);
        total += whole * perUnit;
        // fraction / scale < 1, so this part is below one unit: no overflow.
        total += static_cast<std::int64_t>(static_cast<long double>(fraction) / static_cast<long double>(scale) *
                                           static_cast<long double>(perUnit));
        if (total > kMaxNs) return std::unexpected(tooLong);
    }
    if (!nonZero) return 0;
    return static_cast<long>(std::max<std::int64_t>(1, total / kNsPerMs));
}

}  // namespace vesk::cmd
