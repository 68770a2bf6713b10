#include <gtest/gtest.h>

#include "tui/color.h"
#include "tui/sgr.h"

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
    EXPECT_EQ(Reduce(pink, ColorProfile::Ansi256), Color::Index(199));
    EXPECT_EQ(Reduce(pink, ColorProfile::Ansi16), Color::Index(5));
    EXPECT_EQ(Reduce(pink, ColorProfile::Ansi8), Color::Index(5));
    EXPECT_EQ(Reduce(pink, ColorProfile::None), Color());
    EXPECT_EQ(Reduce(Color::Index(13), ColorProfile::Ansi8), Color::Index(5));  // bright to plain
    EXPECT_EQ(Reduce(Color::Index(199), ColorProfile::Ansi16), Color::Index(5));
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

TEST(Sgr, TranslatesSequencesIntoStyledRuns) {
    CellStyle pink{Color::RGB(0xFF06B7), {}, 0};
    CellStyle reversed{{}, {}, kReverse};
    struct Case {
        std::string line;
        std::vector<StyledRun> runs;
    } cases[] = {
        {"plain", {{"plain", {}}}},
        {"\x1b[38;2;255;6;183mNode\x1b[0m  ", {{"Node", pink}, {"  ", {}}}},
        {"a\x1b[7mb\x1b[0mc", {{"a", {}}, {"b", reversed}, {"c", {}}}},
        {"\x1b[1;2;3;4;5;7;9mx", {{"x", {{}, {}, kBold | kFaint | kItalic | kUnderline | kBlink | kReverse | kStrike}}}},
        {"\x1b[1mx\x1b[22my", {{"x", {{}, {}, kBold}}, {"y", {}}}},
        {"\x1b[31;42mx\x1b[39;49my", {{"x", {Color::Index(1), Color::Index(2), 0}}, {"y", {}}}},
        {"\x1b[95;104mx", {{"x", {Color::Index(13), Color::Index(12), 0}}}},
        {"\x1b[38;5;199;48;5;16mx", {{"x", {Color::Index(199), Color::Index(16), 0}}}},
        {"\x1b[mx", {{"x", {}}}},
        {"\x1b[38;2;1mx", {{"x", {}}}},  // cut short: ignored
        {"a\tb\x01\x7f" "c", {{"a bc", {}}}},
        {"\x1b[2Jx\x1b]0;title\x07y", {{"xy", {}}}},
    };
    for (const auto& c : cases) {
        CellStyle style;
        EXPECT_EQ(ParseStyled(c.line, style), c.runs) << c.line;
    }
}

TEST(Sgr, StyleCarriesToTheNextLineUntilReset) {
    CellStyle style;
    ParseStyled("\x1b[1mbold", style);
    EXPECT_EQ(style.attrs, kBold);
    EXPECT_EQ(SgrFor(style), "\x1b[1m");
    EXPECT_EQ(SgrFor({Color::RGB(0xFF06B7), Color::Index(9), kFaint}), "\x1b[2;38;2;255;6;183;101m");
    EXPECT_EQ(SgrFor({}), "");
}

}  // namespace
}  // namespace tui
