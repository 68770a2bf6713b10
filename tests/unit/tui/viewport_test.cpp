/*
 * Scrolls a Viewport over short and long contents and checks the offset, the percentage and the
 * rows drawn. The area helper sets the size before the content, and the key helper turns a name
 * into the message that Update takes. The offset counts content lines and stops at the number of
 * lines less the height, or at 0 when the content fits.
 */
#include <gtest/gtest.h>

#include "tui/viewport.h"

namespace tui {
namespace {

std::string numbered(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "\n" : "") + std::to_string(i);
    return s;
}

Viewport area(int width, int height, const std::string& content) {
    Viewport v;
    v.Width = width;
    v.Height = height;
    v.SetContent(content);
    return v;
}

KeyMsg key(const std::string& name) {
    static const std::map<std::string, KeyType> types = {
        {"down", KeyType::Down},   {"up", KeyType::Up},         {"pgdown", KeyType::PgDown},
        {"pgup", KeyType::PgUp},   {"ctrl+d", KeyType::CtrlD},  {"ctrl+u", KeyType::CtrlU},
        {" ", KeyType::Space},     {"enter", KeyType::Enter},
    };
    // Names missing from the table are sent as typed characters, so "j", "f" and "G" arrive as
    // letters.
    auto it = types.find(name);
    return it != types.end() ? KeyMsg::Type(it->second) : KeyMsg::Runes(name);
}

TEST(Viewport, ScrollKeysMoveWithinBounds) {
    // With 12 lines in a height of 4, a page moves 4 and half a page 2; the third "f" stays at 12
    // - 4 = 8.
    struct Case {
        std::vector<std::string> keys;
        int offset;
    } cases[] = {
        {{"down"}, 1},  {{"j", "j"}, 2},  {{"j", "up"}, 0},     {{"k"}, 0},       {{"pgdown"}, 4},
        {{" "}, 4},     {{"f", "f"}, 8},  {{"f", "f", "f"}, 8}, {{"f", "b"}, 0},  {{"f", "pgup"}, 0},
        {{"d"}, 2},     {{"ctrl+d", "d"}, 4}, {{"f", "u"}, 2}, {{"f", "ctrl+u"}, 2}, {{"G", "x", "enter"}, 0},
    };
    for (const auto& c : cases) {
        Viewport v = area(10, 4, numbered(12));  // the last line reaches the bottom at offset 8
        for (const auto& k : c.keys) v.Update(key(k));
        EXPECT_EQ(v.YOffset(), c.offset) << testing::PrintToString(c.keys);
    }
}

TEST(Viewport, ShortContentDoesNotMoveAndIsPadded) {
    Viewport v = area(4, 3, "a\nbc");
    v.Update(key("down"));
    v.Update(key("pgdown"));
    EXPECT_EQ(v.YOffset(), 0);
    EXPECT_EQ(v.View().PlainText(), "a   \nbc  \n    ");
    // Content that fits counts as scrolled to the end.
    EXPECT_EQ(v.ScrollPercent(), 1.0);
}

TEST(Viewport, WrapsWideLinesAndDropsRowsBelowTheArea) {
    Viewport v = area(6, 2, "one two three\nfour\nfive");
    // At width 6 the first line wraps to three rows; two fit, and "three" is cut off.
    EXPECT_EQ(v.View().PlainText(), "one   \ntwo   ");
    v.Update(key("down"));
    EXPECT_EQ(v.View().PlainText(), "four  \nfive  ");
    EXPECT_EQ(v.YOffset(), 1);  // scrolling counts content lines, not rows
}

TEST(Viewport, ZeroHeightShowsNothingAndDoesNotFail) {
    Viewport v = area(10, 0, numbered(5));
    v.Update(key("down"));
    EXPECT_EQ(v.View().PlainText(), "");
    EXPECT_EQ(v.MaxYOffset(), 5);
}

TEST(Viewport, ScrollPercentRunsFromTopToLastPosition) {
    Viewport v = area(10, 4, numbered(12));
    EXPECT_EQ(v.ScrollPercent(), 0.0);
    v.LineDown(2);
    // Two lines down out of 8 possible steps.
    EXPECT_EQ(v.ScrollPercent(), 0.25);
    v.GotoBottom();
    EXPECT_EQ(v.ScrollPercent(), 1.0);
}

TEST(Viewport, ShowsTheLastLinesAtTheBottomOfLargeContent) {
    Viewport v = area(20, 5, numbered(100000));
    v.GotoBottom();
    EXPECT_EQ(v.YOffset(), 99995);
    EXPECT_EQ(v.View().PlainText(), "99995               \n99996               \n99997               \n99998               \n"
                        "99999               ");
}

}  // namespace
}  // namespace tui
