// Durations on the command line: the usual forms, and everything else refused
// without an exception, however long the text.
#include <gtest/gtest.h>

#include <string>

#include "cmd/duration.h"

using vesk::cmd::parseDuration;

namespace {

// Units add up, so 2h30m is 7,200,000 + 1,800,000 = 9,000,000 ms. A fraction below one millisecond
// rounds up: 0.0001s is 0.1 ms and gives 1. The last case, 8760h, is the limit itself and still
// accepted.
TEST(Duration, UsualFormsInMilliseconds) {
    const std::pair<std::string, long> cases[] = {
        {"0", 0},         {"500ms", 500},       {"30s", 30'000},     {"1m", 60'000},
        {"2h30m", 9'000'000}, {"1.5m", 90'000}, {"1h1m1s1ms", 3'661'001}, {"0s", 0},
        {".5s", 500}, {"0.0001s", 1},  // not zero, so not "no limit"
        {"0." + std::string(400, '0') + "1s", 1},
        {"8760h", 31'536'000'000},
    };
    for (const auto& [text, ms] : cases) {
        auto got = parseDuration(text);
        // Stops the test on a refusal, since the next check reads the value.
        ASSERT_TRUE(got) << text << ": " << got.error();
        EXPECT_EQ(*got, ms) << text;
    }
}

TEST(Duration, EverythingElseIsRefusedWithAReason) {
    const std::string usual = "expected a duration such as 500ms, 30s, 1m or 2h30m";
    // Size is reported ahead of a missing unit: 500 alone gets the usual reason, but 400 nines
    // without a unit get this one. 8760h1ms passes the limit by a single millisecond.
    const std::string tooLong = "longer than the 8760h allowed";
    const std::pair<std::string, std::string> cases[] = {
        {"", usual},     {"abc", usual}, {"-1s", usual},  {"+1s", usual}, {"500", usual},
        {"1 s", usual},  {"1.s", usual}, {".s", usual},   {"1x", usual},  {"1s2", usual},
        {"1d", usual},   {"s", usual},   {"1..5s", usual}, {"00", usual},
        {"8760h1ms", tooLong},
        {std::string(400, '9'), tooLong},
        {std::string(400, '9') + "s", tooLong},
        {"9223372036854775807h", tooLong},
    };
    for (const auto& [text, reason] : cases) {
        auto got = parseDuration(text);
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error(), reason) << text;
    }
}

}  // namespace
