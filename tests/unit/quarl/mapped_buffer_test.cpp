// Blocks on their own mappings: a buffer grown piece by piece as an answer
// without a length arrives, and the storage of long record lists.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "quarl/codec_schema.h"
#include "quarl/mapped_buffer.h"

namespace {

TEST(MappedBuffer, KeepsEveryPieceAcrossGrowthAndReadsZeroPastTheEnd) {
    // From nothing, then from a reservation too small for what arrives:
    // the mapping grows (and moves) many times, past the huge-page size.
    for (std::size_t reserved : {std::size_t{0}, std::size_t{100}}) {
        quarl::MappedBuffer buffer;
        ASSERT_TRUE(buffer.reserve(reserved));
        std::string expected;
        for (int i = 0; expected.size() < (std::size_t{5} << 20); ++i) {
            const std::string piece(1 + i % 7000, static_cast<char>('a' + i % 26));
            ASSERT_TRUE(buffer.append(piece));
            ASSERT_TRUE(buffer.append(""));
            expected += piece;
        }
        ASSERT_EQ(buffer.size(), expected.size());
        EXPECT_EQ(std::string_view(buffer.data(), buffer.size()), expected);
        ASSERT_TRUE(buffer.reserve(buffer.size() + 64));
        ASSERT_GE(buffer.capacity(), buffer.size() + 64);
        EXPECT_EQ(std::string_view(buffer.data() + buffer.size(), 64), std::string(64, '\0'));
    }
}

TEST(MappedBuffer, RefusesSizesItCannotMapAndStaysAsItWas) {
    quarl::MappedBuffer buffer;
    ASSERT_TRUE(buffer.append("kept"));
    EXPECT_FALSE(buffer.reserve(SIZE_MAX - 10));
    EXPECT_FALSE(buffer.reserve(std::size_t{1} << 62));
    EXPECT_EQ(std::string_view(buffer.data(), buffer.size()), "kept");
}

TEST(ListAllocator, KeepsRecordsWhileTheListMovesBetweenHeapAndMapping) {
    // Growing past the huge-page size moves the records from a heap block to
    // a mapping; shrinking moves them back. Each block must go back the way
    // it came, which the sanitizer build checks.
    quarl::Vector<std::string> list;
    const auto name = [](std::size_t i) { return "node-" + std::to_string(i) + std::string(20, 'x'); };
    const std::size_t many = quarl::kHugePageBytes / sizeof(std::string) * 3;
    for (std::size_t i = 0; i < many; ++i) list.push_back(name(i));
    list.resize(100);
    list.shrink_to_fit();
    list.reserve(many);
    ASSERT_EQ(list.size(), 100u);
    for (std::size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i], name(i));
    quarl::List<std::string> copied = list;
    EXPECT_EQ(*copied, list);
}

}  // namespace
