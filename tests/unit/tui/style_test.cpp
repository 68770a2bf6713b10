/*
 * Renders short texts through Style and the join functions and checks the Canvas that comes back.
 * PlainText compares the layout, while StyleAt and Runs tell which cells took a colour or
 * attribute, with StyleAt taking the row before the column. The tests share nothing but the text
 * helper.
 */
#include <gtest/gtest.h>

#include "tui/style.h"

namespace tui {
namespace {

Canvas text(std::string_view s) { return Canvas::FromText(s); }

TEST(Style, DrawsBordersWithReplacedEdges) {
    Border b = RoundedBorder();
    b.Right = "├";
    const Color green = Color::Parse("#00FF00");
    Canvas box = Style().SetBorder(b).BorderForeground(green).Padding(0, 1).Render("Rivlo Nodes");
    EXPECT_EQ(box.PlainText(),
              "╭─────────────╮\n"
              "│ Rivlo Nodes ├\n"
              "╰─────────────╯");
    EXPECT_EQ(box.StyleAt(1, 0).fg, green);
    EXPECT_EQ(box.StyleAt(0, 5).fg, green);
    EXPECT_EQ(box.StyleAt(1, 2), CellStyle{});
    // With the last of the four flags alone set, just the left edge is drawn; "a" is filled to the
    // three cells of "bcd".
    EXPECT_EQ(Style().SetBorder(NormalBorder(), false, false, false, true).PaddingLeft(1).Render("a\nbcd").PlainText(),
              "│ a  \n"
              "│ bcd");
}

TEST(Style, FillsToWidthAndColoursOnlyTheText) {
    const CellStyle pink{Color::RGB(0xFF06B7), {}, 0};
    Canvas cpus = Style().Foreground("#FF06B7").Width(12).Render("CPUs");
    EXPECT_EQ(cpus.Runs(0), (std::vector<StyledRun>{{"CPUs", pink}, {"        ", {}}}));
    EXPECT_EQ(Style().Width(2).Render("wider").PlainText(), "wider");
    // One blank row above, one cell to the left and two to the right make rows of 1 + 1 + 2 = 4
    // cells.
    EXPECT_EQ(Style().Padding(1, 2, 0, 1).Render("x").PlainText(), "    \n x  ");
    // Black has the value 0 and still counts as a set colour. The background reaches over the
    // padding, so both cells form one run.
    const CellStyle black{{}, Color::RGB(0), 0};
    EXPECT_EQ(Style().Background("#000000").PaddingLeft(1).Render("x").Runs(0), (std::vector<StyledRun>{{" x", black}}));
}

TEST(Style, ABlockInsideTakesTheOuterColoursWhereItHasNone) {
    const Color violet = Color::Parse("#5B4BD6"), white = Color::Parse("#FFFDF5"), grey = Color::Parse("#777777");
    Canvas inner = Style().Background(violet).Foreground(white).Padding(0, 1).Render("List");
    // The L of the inner block lands at column 3: two cells of outer padding and one of inner.
    Canvas outer = Style().Foreground(grey).Bold().PaddingLeft(2).Render(inner);
    EXPECT_EQ(outer.PlainText(), "   List ");
    EXPECT_EQ(outer.StyleAt(0, 0), CellStyle{});  // the padding has no text to colour
    EXPECT_EQ(outer.StyleAt(0, 3), (CellStyle{white, violet, kBold}));
}

TEST(Join, AlignsBlocksAndFillsGaps) {
    EXPECT_EQ(JoinHorizontal(Position::Center, {text("a\nb\nc"), text("---")}).PlainText(), "a   \nb---\nc   ");
    EXPECT_EQ(JoinHorizontal(Position::Top, {text("a\nb"), text("xy")}).PlainText(), "axy\nb  ");
    EXPECT_EQ(JoinHorizontal(Position::Bottom, {text("a\nb"), text("xy")}).PlainText(), "a  \nbxy");
    EXPECT_EQ(JoinHorizontal(Position::Center, {text("box"), text("")}).PlainText(), "box");
    EXPECT_EQ(JoinVertical(Position::Left, {text("abc"), text("d")}).PlainText(), "abc\nd  ");
    EXPECT_EQ(JoinVertical(Position::Right, {text("abc"), text("d")}).PlainText(), "abc\n  d");
}

}  // namespace
}  // namespace tui
