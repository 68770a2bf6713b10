/*
 * Runs the form's validators and the integer parser beneath the same rules on plain strings,
 * comparing exact error texts.
 */
#include <gtest/gtest.h>

#include "quarl/validation.h"

namespace {

using Check = quarl::Status (*)(std::string_view);

// Numbers are strict signed 64-bit decimals: the extreme values pass, one above the largest is out
// of range, and blanks, underscores, hex and double signs are syntax errors. The prefix check adds
// a maximum of 13 but accepts -40, and it reports a parse failure before its own limit.
TEST(Validators, AcceptOrExplain) {
    struct Case {
        Check check;
        std::string text;
        std::string error;  // empty: passes
    } cases[] = {
        {quarl::NodeNameValidator, "node-0", ""},
        {quarl::NodeNameValidator, "", ""},
        {quarl::NodeNameValidator, "a/b", "node name cannot contain \"/\""},
        {quarl::CpuMemValidator, "4", ""},
        {quarl::CpuMemValidator, "-5", ""},
        {quarl::CpuMemValidator, "+007", ""},
        {quarl::CpuMemValidator, "9223372036854775807", ""},
        {quarl::CpuMemValidator, "-9223372036854775808", ""},
        {quarl::CpuMemValidator, "9223372036854775808", "parsing \"9223372036854775808\": value out of range"},
        {quarl::CpuMemValidator, "", "parsing \"\": invalid syntax"},
        {quarl::CpuMemValidator, "-", "parsing \"-\": invalid syntax"},
        {quarl::CpuMemValidator, "4a", "parsing \"4a\": invalid syntax"},
        {quarl::CpuMemValidator, " 4", "parsing \" 4\": invalid syntax"},
        {quarl::CpuMemValidator, "1_000", "parsing \"1_000\": invalid syntax"},
        {quarl::CpuMemValidator, "0x10", "parsing \"0x10\": invalid syntax"},
        {quarl::CpuMemValidator, "+-1", "parsing \"+-1\": invalid syntax"},
        {quarl::PrefixValidator, "13", ""},
        {quarl::PrefixValidator, "-40", ""},
        {quarl::PrefixValidator, "14", "prefix max is 13"},
        {quarl::PrefixValidator, "99999999999999999999", "parsing \"99999999999999999999\": value out of range"},
        {quarl::PrefixValidator, "x", "parsing \"x\": invalid syntax"},
    };
    for (const auto& c : cases) {
        quarl::Status s = c.check(c.text);
        // A Status is true on success, so error() is read only on failure.
        EXPECT_EQ(s ? "" : s.error().text(), c.error) << c.text;
    }
}

// Leading zeros do not switch to octal: "-0042" is -42, not -34. A decimal point is refused even
// when the value is whole.
TEST(ParseInt64, ReadsSignedDecimals) {
    EXPECT_EQ(quarl::ParseInt64("+42").value(), 42);
    EXPECT_EQ(quarl::ParseInt64("-0042").value(), -42);
    EXPECT_FALSE(quarl::ParseInt64("4.0"));
}

}  // namespace
