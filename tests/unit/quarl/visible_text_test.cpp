// Server text shown on a terminal: every control character becomes an escape.
#include <gtest/gtest.h>

#include <string>

#include "visible/visible_text.h"

namespace {

TEST(VisibleText, ShowsControlsAndBadBytesAsEscapes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\nb\r\tc", "a\\nb\\r\\tc"},
        {"\x1b]0;PWNED\x07", "\\u001b]0;PWNED\\u0007"},
        {std::string("nul\0x", 5), "nul\\u0000x"},
        {"del\x7f", "del\\u007f"},
        {"c1 \xc2\x9b" "31m", "c1 \\u009b31m"},  // CSI as a C1 control
        {"bad \xff\xfe end", "bad \\xff\\xfe end"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},  // a sequence that stops short
        {"ok é 日本 €", "ok é 日本 €"},
        {"back\\slash", "back\\slash"},
        // Characters that reorder or hide text: bidi overrides, isolates and
        // marks, zero-width characters and the BOM.
        {"pr\u202eof", "pr\\u202eof"},
        {"\u202a\u202b\u202c\u202d", "\\u202a\\u202b\\u202c\\u202d"},
        {"\u2066x\u2067\u2068\u2069", "\\u2066x\\u2067\\u2068\\u2069"},
        {"zw\u200b\u200c\u200d\u200e\u200f", "zw\\u200b\\u200c\\u200d\\u200e\\u200f"},
        {"\u2060\u2064\ufeff\u061c", "\\u2060\\u2064\\ufeff\\u061c"},
        {"\u00a0\u200a\u2010\u2065\u2070\u2029x", "\u00a0\u200a\u2010\u2065\u2070\\u2029x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visible::visibleText(c.in), c.out) << c.in;
        EXPECT_EQ(visible::needsVisibleEscapes(c.in), c.in != c.out) << c.in;
    }
    EXPECT_EQ(visible::visibleText("a\tb", true), "a\tb");
}

TEST(VisibleText, PrefixStopsAtTheLimitWithoutSplittingACharacter) {
    EXPECT_EQ(visible::visiblePrefix("abcdef", 6), "abcdef");
    EXPECT_EQ(visible::visiblePrefix("abcdefg", 6), "abcdef…");
    EXPECT_EQ(visible::visiblePrefix("abcde€", 6), "abcde…");  // "€" is three bytes from the fifth
    EXPECT_EQ(visible::visiblePrefix("\n\n\n", 2), "\\n\\n…");
}

}  // namespace
