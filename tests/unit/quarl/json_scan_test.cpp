// The bracket count that finds where the first value ends: its block-wise
// path must agree with counting byte by byte on every input, wherever
// strings, escapes and brackets fall against the sixteen-byte blocks.
// The short copy that stands in for memcpy: exact at every length.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "quarl/json_scan.h"

namespace {

/// The plain definition: brackets counted one byte at a time, strings skipped.
std::size_t referenceEnd(std::string_view s) {
    std::size_t i = s.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos || (s[i] != '{' && s[i] != '[')) return quarl::codec::firstValueEnd(s);
    std::size_t depth = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            for (++i; i < s.size() && s[i] != '"'; ++i)
                if (s[i] == '\\') ++i;
            if (i >= s.size()) return std::string_view::npos;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

TEST(FirstValueEnd, AgreesWithTheByteCountOnRandomBracketText) {
    std::mt19937 random(20261217);
    // With and without backslashes, and opened to a random depth, so that
    // both the block-wise and the byte-wise paths are taken.
    const std::string alphabets[] = {"{}[]\"\\\\a,:  ", "{}[]\"aaaa,:  "};
    for (int n = 0; n < 200000; ++n) {
        const std::string& alphabet = alphabets[n % 2];
        std::string s(1 + random() % 24, random() % 2 ? '{' : '[');
        const std::size_t length = random() % 120;
        for (std::size_t i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
        ASSERT_EQ(quarl::codec::firstValueEnd(s), referenceEnd(s)) << s;
    }
}

TEST(FirstValueEnd, LongValuesWithStringsAcrossBlocks) {
    const std::string element = R"({"NodeName":"node-1","PoolName":"a}]\"b","LaunchTime":"2024"})";
    std::string list = "{\"Vms\":[";
    for (int i = 0; i < 50; ++i) list += (i ? "," : "") + element;
    const std::string whole = list + "]}";
    EXPECT_EQ(quarl::codec::firstValueEnd(whole + " trailing"), whole.size());
    EXPECT_EQ(quarl::codec::firstValueEnd(list), std::string_view::npos);
    EXPECT_EQ(quarl::codec::firstValueEnd(list + "]}}}"), whole.size());
}

// Every length a word size path takes, with distinct bytes so that a word
// written at the wrong place shows, and guard bytes on both sides of the
// destination that must stay as they were.
TEST(CopyBytes, CopiesEveryLengthExactlyAndWritesNothingAround) {
    std::string source(80, '\0');
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('A' + i % 50);
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string target(n + 32, '#');
        quarl::codec::copyBytes(target.data() + 16, source.data() + 3, n);
        const std::string expected = std::string(16, '#') + source.substr(3, n) + std::string(16, '#');
        EXPECT_EQ(target, expected) << "length " << n;
    }
}

}  // namespace
