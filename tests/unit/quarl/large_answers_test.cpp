// JSON written out in pieces.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "quarl/codec.h"
#include "quarl/records.h"

namespace {

TEST(JsonInPieces, SameTextAsWholeAndNothingOnFailure) {
    quarl::NodeList list;
    list.VMs.emplace();
    for (int i = 0; i < 5000; ++i) list.VMs->push_back({"node-" + std::to_string(i), "pool", "2024-06-01T00:00:00Z"});
    for (auto style : {quarl::JsonStyle::Compact, quarl::JsonStyle::FourSpaces}) {
        std::string joined;
        int pieces = 0;
        ASSERT_TRUE(quarl::writeJsonTo(list, style, [&](std::string_view p) {
            joined += p;
            ++pieces;
        }));
        EXPECT_EQ(joined, *quarl::writeJson(list, style));
        EXPECT_GT(pieces, 1) << "a long list is handed over in more than one piece";
    }

    std::vector<quarl::Profile> profiles(3000);
    profiles.back().ModifiedTime.year = 10000;
    int calls = 0;
    auto st = quarl::writeJsonTo(profiles, quarl::JsonStyle::FourSpaces, [&](std::string_view) { ++calls; });
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), quarl::writeJson(profiles, quarl::JsonStyle::FourSpaces).error().text());
    EXPECT_EQ(calls, 0);
}

}  // namespace
