#include <gtest/gtest.h>

#include "tui/style.h"

namespace tui {
namespace {

TEST(Style, DrawsBordersWithReplacedEdges) {
    Border b = RoundedBorder();
    b.Right = "├";
    EXPECT_EQ(Style().SetBorder(b).Padding(0, 1).Render("Rivlo Nodes"),
              "╭─────────────╮\n"
              "│ Rivlo Nodes ├\n"
              "╰─────────────╯");
    EXPECT_EQ(Style().SetBorder(NormalBorder(), false, false, false, true).PaddingLeft(1).Render("a\nbcd"),
              "│ a  \n"
              "│ bcd");
}

TEST(Style, FillsToWidthAndColoursOnlyTheText) {
    EXPECT_EQ(Style().Foreground("#FF06B7").Width(12).Render("CPUs"), "\x1b[38;2;255;6;183mCPUs\x1b[0m        ");
    EXPECT_EQ(Style().Width(2).Render("wider"), "wider");
    EXPECT_EQ(Style().Padding(1, 2, 0, 1).Render("x"), "    \n x  ");
    EXPECT_EQ(Style().Background("#000000").PaddingLeft(1).Render("x"),
              "\x1b[48;2;0;0;0m \x1b[0m\x1b[48;2;0;0;0mx\x1b[0m");
}

TEST(Join, AlignsBlocksAndFillsGaps) {
    EXPECT_EQ(JoinHorizontal(Position::Center, {"a\nb\nc", "---"}), "a   \nb---\nc   ");
    EXPECT_EQ(JoinHorizontal(Position::Top, {"a\nb", "xy"}), "axy\nb  ");
    EXPECT_EQ(JoinHorizontal(Position::Bottom, {"a\nb", "xy"}), "a  \nbxy");
    EXPECT_EQ(JoinHorizontal(Position::Center, {"box", ""}), "box");
    EXPECT_EQ(JoinVertical(Position::Left, {"abc", "d"}), "abc\nd  ");
    EXPECT_EQ(JoinVertical(Position::Right, {"abc", "d"}), "abc\n  d");
}

}  // namespace
}  // namespace tui
