// Times and durations as text: RFC 3339 in and out, the YAML timestamp
// forms, the unset time, and the plain forms.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "quarl/codec_time.h"

namespace quarl {
namespace {

std::string rfc3339(const Time& t) {
    std::string out;
    Status s = appendRfc3339(out, t);
    return s ? out : "error: " + s.error().text();
}

TEST(CodecTime, Rfc3339) {
    struct Case {
        const char* text;
        std::optional<Time> time;
        const char* written;  // when it differs from the text
    };
    const Case cases[] = {
        {"0001-01-01T00:00:00Z", Time{}, nullptr},
        {"2024-02-29T13:14:15.5+05:30", Time{2024, 2, 29, 13, 14, 15, 500000000, 19800}, nullptr},
        {"2024-02-29T13:14:15.000000001-00:30", Time{2024, 2, 29, 13, 14, 15, 1, -1800}, nullptr},
        {"2024-02-29t13:14:15.120z", Time{2024, 2, 29, 13, 14, 15, 120000000, 0}, "2024-02-29T13:14:15.12Z"},
        {"2024-02-29T13:14:15+00:00", Time{2024, 2, 29, 13, 14, 15}, "2024-02-29T13:14:15Z"},
        {"2024-02-29T13:14:15.1234567891Z", Time{2024, 2, 29, 13, 14, 15, 123456789}, "2024-02-29T13:14:15.123456789Z"},
        {"9999-12-31T23:59:59Z", Time{9999, 12, 31, 23, 59, 59}, nullptr},
        {"2023-02-29T00:00:00Z", std::nullopt, nullptr},
        {"2024-04-31T00:00:00Z", std::nullopt, nullptr},
        {"2024-01-01T24:00:00Z", std::nullopt, nullptr},
        {"2024-01-01T00:60:00Z", std::nullopt, nullptr},
        {"2024-01-01T00:00:60Z", std::nullopt, nullptr},
        {"2024-01-01T00:00:00+24:00", std::nullopt, nullptr},
        {"2024-01-01T00:00:00", std::nullopt, nullptr},
        {"2024-01-01 00:00:00Z", std::nullopt, nullptr},
        {"2024-1-01T00:00:00Z", std::nullopt, nullptr},
        {"2024-01-01T00:00:00.Z", std::nullopt, nullptr},
        {"2024-01-01T00:00:00Z ", std::nullopt, nullptr},
        {"2024-01-01", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseRfc3339(c.text), c.time) << c.text;
        if (c.time) {
            EXPECT_EQ(rfc3339(*c.time), c.written ? c.written : c.text);
        }
    }
    EXPECT_EQ(rfc3339(Time{0, 1, 1}), "0000-01-01T00:00:00Z");
    EXPECT_EQ(rfc3339(Time{10000, 1, 1}), "error: year 10000 is outside the range 0 to 9999");
    EXPECT_EQ(rfc3339(Time{-1, 1, 1}), "error: year -1 is outside the range 0 to 9999");
}

TEST(CodecTime, YamlTimestamps) {
    struct Case {
        const char* text;
        std::optional<Time> time;
    };
    const Case cases[] = {
        {"2002-12-14", Time{2002, 12, 14}},
        {"2001-12-14t21:59:43.10-05:00", Time{2001, 12, 14, 21, 59, 43, 100000000, -18000}},
        {"2001-12-14 21:59:43.10 -5", Time{2001, 12, 14, 21, 59, 43, 100000000, -18000}},
        {"2001-12-14 \t21:59:43 Z", Time{2001, 12, 14, 21, 59, 43}},
        {"2001-1-2T3:04:05", Time{2001, 1, 2, 3, 4, 5}},
        {"2001-12-14T21:59:43.+01", Time{2001, 12, 14, 21, 59, 43, 0, 3600}},
        {"2001-1-2", std::nullopt},  // a date alone needs two-digit month and day
        {"2001-12-14T21:59", std::nullopt},
        {"2001-13-14T21:59:43", std::nullopt},
        {"2001-12-14T21:59:43+01:0", std::nullopt},
        {"20011-12-14", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseYamlTimestamp(c.text), c.time) << c.text;
    EXPECT_TRUE(looksLikeYamlTimestamp("2023-02-30"));  // the form, though no such day
    EXPECT_FALSE(looksLikeYamlTimestamp("2023-02"));
}

TEST(CodecTime, UnsetIsAnInstant) {
    EXPECT_TRUE(Time{}.isUnset());
    EXPECT_TRUE((Time{1, 1, 1, 2, 30, 0, 0, 9000}).isUnset());
    EXPECT_TRUE((Time{0, 12, 31, 23, 0, 0, 0, -3600}).isUnset());
    EXPECT_FALSE((Time{1, 1, 1, 0, 0, 0, 1, 0}).isUnset());
    EXPECT_FALSE((Time{1, 1, 1, 0, 0, 0, 0, 60}).isUnset());
    EXPECT_FALSE((Time{1970, 1, 1}).isUnset());
}

TEST(CodecTime, PlainForms) {
    EXPECT_EQ(plainTime(Time{}), "0001-01-01 00:00:00 +0000 UTC");
    EXPECT_EQ(plainTime(Time{2024, 2, 29, 13, 14, 15, 500000000, -19800}), "2024-02-29 13:14:15.5 -0530 -0530");

    struct Case {
        std::int64_t ns;
        const char* text;
    };
    const Case cases[] = {
        {0, "0s"},
        {1, "1ns"},
        {999, "999ns"},
        {1500, "1.5\u00b5s"},
        {1000000, "1ms"},
        {1234567, "1.234567ms"},
        {1000000000, "1s"},
        {1500000000, "1.5s"},
        {60000000000, "1m0s"},
        {3723500000000, "1h2m3.5s"},
        {-1500000000, "-1.5s"},
        {std::numeric_limits<std::int64_t>::min(), "-2562047h47m16.854775808s"},
        {std::numeric_limits<std::int64_t>::max(), "2562047h47m16.854775807s"},
    };
    for (const Case& c : cases) EXPECT_EQ(plainDuration(Duration{c.ns}), c.text) << c.ns;
}

}  // namespace
}  // namespace quarl
