// The bracket count that finds where the first value ends, with brackets
// and escaped quotes inside strings.

#include <gtest/gtest.h>

#include <string>

#include "quarl/json_scan.h"

namespace {

TEST(FirstValueEnd, LongValuesWithBracketsInStrings) {
    const std::string element = R"({"NodeName":"node-1","PoolName":"a}]\"b","LaunchTime":"2024"})";
    std::string list = "{\"Vms\":[";
    for (int i = 0; i < 50; ++i) list += (i ? "," : "") + element;
    const std::string whole = list + "]}";
    EXPECT_EQ(quarl::codec::firstValueEnd(whole + " trailing"), whole.size());
    EXPECT_EQ(quarl::codec::firstValueEnd(list), std::string_view::npos);
    EXPECT_EQ(quarl::codec::firstValueEnd(list + "]}}}"), whole.size());
}

}  // namespace
