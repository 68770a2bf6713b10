// Server text printed on a terminal: control characters become escapes.
#include <gtest/gtest.h>

#include <string>

#include "quarl/visible.h"

namespace quarl {
namespace {

TEST(Visible, ControlCharactersOtherThanTabBecomeEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text, é and 漢字\tand a tab", "plain text, é and 漢字\tand a tab"},
        {"\x1b]0;PWNED\x07", "\\u001b]0;PWNED\\u0007"},
        {"7f3a\r\nSuccessfully added", "7f3a\\u000d\\u000aSuccessfully added"},
        {std::string("a\0b", 3), "a\\u0000b"},
        {"del\x7f", "del\\u007f"},
        {"csi\xc2\x9b" "31m", "csi\\u009b31m"},  // U+009B, the one-character CSI
        {"\xc2\xa0", "\xc2\xa0"},                // U+00A0 is no control
        {"cut\xc2", "cut\\xc2"},
        {"lone\x9b", "lone\\x9b"},            // a lone byte some terminals read as CSI
        {"pr\u202eof\u200b", "pr\\u202eof\\u200b"},  // bidi override, zero-width space
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(visible(text), shown) << text;
    EXPECT_EQ(visible("line 1\nline 2\r\nline\r3", true), "line 1\nline 2\r\nline\\u000d3");
}

}  // namespace
}  // namespace quarl
