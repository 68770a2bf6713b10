/*
 * Checks form inputs as text: the numeric validators build on ParseInt64 and pass its error on
 * unchanged, and an empty Status means accepted.
 */
#include "quarl/validation.h"

#include <charconv>
#include <string>

namespace quarl {

Result<std::int64_t> ParseInt64(std::string_view text) {
    std::string_view digits = text;
    // Only one sign is dropped, so "+-5" leaves "-5" and fails the digit test.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    bool syntaxOk = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (!syntaxOk) return fail("parsing \"" + std::string(text) + "\": invalid syntax");
    // from_chars takes a minus but not a plus; the digits' magnitude decides the range.
    std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    // The syntax is already proven, so range is the only failure left and end needs no look. The
    // sign matters: -9223372036854775808 fits, the same digits without the minus do not.
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) return fail("parsing \"" + std::string(text) + "\": value out of range");
    return value;
}

Status NodeNameValidator(std::string_view text) {
    if (text.find('/') != std::string_view::npos) return fail("node name cannot contain \"/\"");
    return {};
}

Status CpuMemValidator(std::string_view text) {
    auto value = ParseInt64(text);
    if (!value) return fail(value.error());
    return {};
}

Status PrefixValidator(std::string_view text) {
    auto value = ParseInt64(text);
    if (!value) return fail(value.error());
    if (*value > 13) return fail("prefix max is 13");
    return {};
}

}  // namespace quarl
