/*
 * Checks how a colour count and a NO_COLOR value give a profile, how a colour is reduced to that
 * profile, and how text becomes a colour. A default Color() stands both for no colour after a
 * reduction and for text that does not parse.
 */
#include <gtest/gtest.h>

#include "tui/color.h"

namespace tui {
namespace {

TEST(ColorProfile, FollowsColourCountAndNoColor) {
    EXPECT_EQ(ProfileFor(1 << 24, nullptr), ColorProfile::TrueColor);
    EXPECT_EQ(ProfileFor(256, nullptr), ColorProfile::Ansi256);
    EXPECT_EQ(ProfileFor(16, nullptr), ColorProfile::Ansi16);
    EXPECT_EQ(ProfileFor(8, nullptr), ColorProfile::Ansi8);
    EXPECT_EQ(ProfileFor(0, nullptr), ColorProfile::None);
    EXPECT_EQ(ProfileFor(256, "1"), ColorProfile::None);
    EXPECT_EQ(ProfileFor(256, ""), ColorProfile::Ansi256);  // an empty NO_COLOR does not count
}

TEST(ColorReduce, PicksTheNearestColourTheTerminalHas) {
    const Color pink = Color::Parse("#FF06B7");
    EXPECT_EQ(Reduce(pink, ColorProfile::TrueColor), Color::RGB(0xFF06B7));
    // 199 - 16 = 183 = 5*36 + 0*6 + 3, the colour cube entry (255, 0, 175), which is 8 away from
    // B7 in blue.
    EXPECT_EQ(Reduce(pink, ColorProfile::Ansi256), Color::Index(199));
    EXPECT_EQ(Reduce(pink, ColorProfile::Ansi16), Color::Index(5));
    EXPECT_EQ(Reduce(pink, ColorProfile::Ansi8), Color::Index(5));
    EXPECT_EQ(Reduce(pink, ColorProfile::None), Color());
    EXPECT_EQ(Reduce(Color::Index(13), ColorProfile::Ansi8), Color::Index(5));  // bright to plain
    EXPECT_EQ(Reduce(Color::Index(199), ColorProfile::Ansi16), Color::Index(5));
    // The grey ramp holds 8 + 10*i at index 232 + i, so 0x80 = 128 is matched exactly by i = 12.
    EXPECT_EQ(Reduce(Color::Parse("#808080"), ColorProfile::Ansi256), Color::Index(244));
}

TEST(ColorParse, ReadsHexAndIndexes) {
    EXPECT_EQ(Color::Parse("#FF06B7"), Color::RGB(0xFF06B7));
    EXPECT_EQ(Color::Parse("#f0a"), Color::RGB(0xFF00AA));
    EXPECT_EQ(Color::Parse("199"), Color::Index(199));
    EXPECT_EQ(Color::Parse("#12345"), Color());
    EXPECT_EQ(Color::Parse("256"), Color());
    EXPECT_EQ(Color::Parse("pink"), Color());
}

}  // namespace
}  // namespace tui
