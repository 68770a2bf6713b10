// The terminal UI and the command line show the same characters as escapes:
// every code point, and the bytes that are not UTF-8, are judged alike by
// the widgets' Printable and by quarl's visible text.
#include <gtest/gtest.h>

#include <string>

#include "quarl/visible_text.h"
#include "tui/text.h"

namespace {

TEST(EscapeRule, TheTerminalUiAndTheCommandLineAgreeOnEveryCharacter) {
    int disagreements = 0;
    for (char32_t c = 0; c <= 0x10FFFF && disagreements < 5; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        std::string text = "a";
        tui::AppendRune(text, c);
        const bool cli = quarl::needsVisibleEscapes(text);
        if (cli == tui::IsPrintable(text)) {
            ++disagreements;
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": the command line "
                          << (cli ? "escapes" : "shows") << " it, the terminal UI does not";
        }
    }
    for (const std::string bytes : {"\xff", "\x9b", "\xc2", "\xe2\x80", "\xed\xa0\x80", "\xc0\xaf"})
        EXPECT_TRUE(quarl::needsVisibleEscapes(bytes) && !tui::IsPrintable(bytes));
}

}  // namespace
