// The pieces that carry large answers: the body buffer that is decoded in
// place, the mapped large blocks, and JSON written out in pieces.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "quarl/body_buffer.h"
#include "quarl/codec.h"
#include "quarl/large_blocks.h"
#include "quarl/records.h"

namespace {

using quarl::BodyBuffer;

bool paddingIsZero(const BodyBuffer& b) {
    const char* p = b.view().data() + b.view().size();
    for (std::size_t i = 0; i < BodyBuffer::kPadding; ++i)
        if (p[i] != 0) return false;
    return true;
}

TEST(BodyBuffer, KeepsEveryPieceAndZeroPaddingWhetherReservedOrGrown) {
    for (std::size_t reserved : {std::size_t{0}, std::size_t{10}, std::size_t{3} << 20}) {
        BodyBuffer b;
        ASSERT_TRUE(b.reserve(reserved));
        std::string expected;
        for (int i = 0; i < 40000; ++i) {
            std::string piece = "{\"n\":" + std::to_string(i) + "},";
            expected += piece;
            ASSERT_TRUE(b.append(piece));
        }
        EXPECT_EQ(b.view(), expected) << "reserved " << reserved;
        EXPECT_EQ(b.readable(), expected.size() + BodyBuffer::kPadding);
        EXPECT_TRUE(paddingIsZero(b)) << "reserved " << reserved;
    }
}

// A body read through: pieces arrive and the front is dropped, so the rest is
// moved down now and then, over bytes that were longer than what follows.
TEST(BodyBuffer, DropsFromTheFrontAndKeepsTheRestWithZeroPadding) {
    for (std::size_t reserved : {std::size_t{0}, std::size_t{8} << 20}) {
        BodyBuffer b;
        ASSERT_TRUE(b.reserve(reserved));
        std::string live;
        for (int i = 0; i < 3000; ++i) {
            const std::string piece(static_cast<std::size_t>(100 + (i * 7919) % 3000), static_cast<char>('a' + i % 26));
            ASSERT_TRUE(b.append(piece));
            live += piece;
            const std::size_t drop = live.size() - std::min(live.size(), static_cast<std::size_t>((i * 104729) % 9000));
            b.dropFront(drop);
            live.erase(0, drop);
            ASSERT_EQ(b.view(), live) << "reserved " << reserved << ", piece " << i;
            ASSERT_EQ(b.readable(), live.size() + BodyBuffer::kPadding);
            ASSERT_TRUE(paddingIsZero(b)) << "reserved " << reserved << ", piece " << i;
        }
    }
}

TEST(BodyBuffer, DecodesWhereItLies) {
    BodyBuffer b;
    ASSERT_TRUE(b.append(R"({"Vms":[{"NodeName":"a\"b","PoolName":"p1"},{"NodeName":"c"}]} trailing)"));
    BodyBuffer moved = std::move(b);
    quarl::NodeList list;
    ASSERT_TRUE(quarl::readJsonFirstInPlace(moved.view(), moved.readable(), list));
    ASSERT_TRUE(list.VMs);
    ASSERT_EQ(list.VMs->size(), 2u);
    EXPECT_EQ((*list.VMs)[0].NodeName, "a\"b");
    EXPECT_EQ((*list.VMs)[0].PoolName, "p1");
    EXPECT_EQ((*list.VMs)[1].NodeName, "c");
    EXPECT_EQ(b.view().size(), 0u);
}

TEST(LargeBlocks, MapsOnlyLargeBlocksAndReleasesOnlyItsOwn) {
    namespace lb = quarl::large_blocks;
    EXPECT_EQ(lb::allocate(lb::kThreshold - 1), nullptr);
    std::vector<char*> blocks;
    for (std::size_t bytes : {lb::kThreshold, std::size_t{5} << 20, std::size_t{3} << 20}) {
        auto* p = static_cast<char*>(lb::allocate(bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::size_t{2} << 20), 0u);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[bytes - 1], 0);
        p[0] = 'x';
        p[bytes - 1] = 'y';
        blocks.push_back(p);
    }
    void* small = std::malloc(64);
    EXPECT_FALSE(lb::release(small));
    std::free(small);
    for (char* p : blocks) EXPECT_TRUE(lb::release(p));
    for (char* p : blocks) EXPECT_FALSE(lb::release(p)) << "released twice";
    EXPECT_FALSE(lb::release(nullptr));
}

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
