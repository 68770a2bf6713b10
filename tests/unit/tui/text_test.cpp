/*
 * Checks the text helpers against fixed strings: how many cells a text takes, how UTF-8 is
 * decoded, how lines are cut or wrapped to a width, and how control characters are shown. The
 * cases are independent of one another and need no setup.
 */
#include <gtest/gtest.h>

#include "tui/text.h"
#include "tui/viewport.h"

namespace tui {
namespace {

TEST(Width, CountsCellsAndIgnoresEscapes) {
    struct Case {
        std::string text;
        int width;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\x1b[38;2;255;6;183mNode Name\x1b[0m", 9},
        {"╭─╮", 3},
        {"(•) node", 8},
        {"日本", 4},
        {"e\u0301", 1},  // a combining accent takes no cell
        {"ab\ncdef\n", 4},
        {"\x1b]8;;http://x\x07link\x1b]8;;\x07", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(Width(c.text), c.width) << c.text;
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    // The literal is split after \xff because the hex escape would otherwise take the b as another
    // digit.
    EXPECT_EQ(ToRunes("a\xff" "b"), U"a\uFFFDb");
    EXPECT_EQ(ToRunes("\xe2\x94"), U"\uFFFD\uFFFD");  // cut short
    EXPECT_EQ(ToRunes("\xc0\xaf"), U"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(FromRunes(ToRunes("ok •日")), "ok •日");
}

TEST(Truncate, CutsToCellsKeepingEscapes) {
    EXPECT_EQ(Truncate("abcdef", 4, "…"), "abc…");
    EXPECT_EQ(Truncate("abc", 4, "…"), "abc");
    // The third character would need cells 5 and 6, so the cut stops at 4 cells instead of filling
    // 5.
    EXPECT_EQ(Truncate("日本語", 5, ""), "日本");
    EXPECT_EQ(Truncate("\x1b[1mabcdef\x1b[0m", 3, ""), "\x1b[1mabc\x1b[0m");
}

TEST(WrapLine, BreaksAtSpacesAndCutsLongWords) {
    // Rows break at a blank, which is dropped, while the indentation of the first row stays. "the
    // quick brown" would take 15 cells, over the 10 allowed.
    struct Case {
        std::string line;
        int width;
        int maxRows;
        std::vector<std::string> rows;
    } cases[] = {
        {"short", 10, 5, {"short"}},
        {"the quick brown fox", 10, 5, {"the quick", "brown fox"}},
        {"    \"Key\": \"a long value\"", 12, 5, {"    \"Key\":", "\"a long", "value\""}},
        {"abcdefghij", 4, 5, {"abcd", "efgh", "ij"}},
        {"abcdefghij", 4, 2, {"abcd", "efgh"}},
        {"one two three four", 5, 1, {"one"}},
        {"anything", 10, 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapLine(c.line, c.width, c.maxRows), c.rows) << c.line;
}

}  // namespace
}  // namespace tui

namespace tui {
namespace {

TEST(Printable, ShowsWhatTheTerminalWouldObeyAsEscapes) {
    // An invalid byte is shown as \xff, but a U+FFFD that is really in the text stays as it is, so
    // the two can be told apart.
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"node-a1", "node-a1"},
        {"red\x1b[31mnode", "red\\u001b[31mnode"},
        {"bell\x07tab\tline\nend\x7f", "bell\\u0007tab\\tline\\nend\\u007f"},
        {"c1\xc2\x9b" "2J", "c1\\u009b2J"},
        {"rtl\u202etxt", "rtl\\u202etxt"},
        {"zw\u200bx\u2066\ufeff", "zw\\u200bx\\u2066\\ufeff"},  // hidden: zero-width, isolate, BOM
        {"bad\xff" "byte", "bad\\xffbyte"},
        {"日本 (•) \uFFFD", "日本 (•) \uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace tui
