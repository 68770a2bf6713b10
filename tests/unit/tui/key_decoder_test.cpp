/*
 * Feeds curses input events to a KeyDecoder and compares the key names that come out, then checks
 * a paste and the decoding of mouse buttons. The decoder keeps state between events: an Esc waits
 * to see what follows, and text between the paste markers is gathered. Flush gives out a waiting
 * Esc but leaves an open paste alone.
 */
#include <gtest/gtest.h>

#include <ncursesw/curses.h>

#include "tui/key_decoder.h"
#include "tui/terminal.h"

namespace tui {
namespace {

constexpr int kStart = 0x7F00, kEnd = 0x7F01;

// The flag tells a curses key code (true) from a character (false), as the two number ranges
// overlap.
InputEvent ch(char32_t c) { return {false, static_cast<int>(c)}; }
InputEvent code(int c) { return {true, c}; }

// Each call has its own decoder, so no waiting Esc leaks from one case into the next. The final
// Flush is what turns a trailing Esc into "esc".
std::vector<std::string> decode(const std::vector<InputEvent>& events) {
    std::map<int, KeyMsg> codes = {{KEY_UP, KeyMsg::Type(KeyType::Up)},
                                   {KEY_BTAB, KeyMsg::Type(KeyType::ShiftTab)},
                                   {KEY_NPAGE, KeyMsg::Type(KeyType::PgDown)},
                                   {KEY_ENTER, KeyMsg::Type(KeyType::Enter)}};
    KeyDecoder decoder(codes, kStart, kEnd);
    std::vector<KeyMsg> keys;
    for (const auto& e : events) decoder.Feed(e, keys);
    decoder.Flush(keys);
    std::vector<std::string> names;
    for (const auto& k : keys) names.push_back(k.String());
    return names;
}

TEST(KeyDecoder, NamesKeysAsBindingsSpellThem) {
    struct Case {
        std::vector<InputEvent> input;
        std::vector<std::string> keys;
    } cases[] = {
        {{ch('a'), ch('G')}, {"a", "G"}},
        {{ch(U'é')}, {"é"}},
        {{ch(0x03), ch(0x1A), ch(0x12), ch(0x0B), ch(0x08)}, {"ctrl+c", "ctrl+z", "ctrl+r", "ctrl+k", "ctrl+h"}},
        {{ch('\r'), ch('\t'), ch(0x7F), ch(' ')}, {"enter", "tab", "backspace", " "}},
        {{ch('\n')}, {"ctrl+j"}},
        {{code(KEY_UP), code(KEY_BTAB), code(KEY_NPAGE)}, {"up", "shift+tab", "pgdown"}},
        {{code(KEY_RESIZE + 1000)}, {}},  // a code nobody named is dropped
        {{ch(0x1B)}, {"esc"}},
        {{ch(0x1B), ch('b')}, {"alt+b"}},
        {{ch(0x1B), ch(0x7F)}, {"alt+backspace"}},
        {{ch(0x1B), code(KEY_UP)}, {"esc", "up"}},
        {{ch(0x1B), ch(0x1B)}, {"esc", "esc"}},
        {{ch(0x1B), ch(0x1B), ch('x')}, {"esc", "alt+x"}},
        {{ch('a'), ch(0x1B)}, {"a", "esc"}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.input), c.keys);
}

TEST(KeyDecoder, GathersABracketedPasteIntoOneMessage) {
    KeyDecoder decoder({{KEY_ENTER, KeyMsg::Type(KeyType::Enter)}}, kStart, kEnd);
    std::vector<KeyMsg> keys;
    // Inside the paste an Esc stays text and does not make "alt+/", Enter becomes a newline and
    // Up, which has no text, is dropped. The x before the start marker is a key of its own.
    for (InputEvent e : {ch('x'), code(kStart), ch('a'), ch(0x1B), ch('/'), code(KEY_ENTER), ch(U'ü'), code(KEY_UP)})
        decoder.Feed(e, keys);
    decoder.Flush(keys);  // a paste can span reads
    ASSERT_EQ(keys.size(), 1u);
    // Only the end marker completes the message, so the count goes from 1 to 2 here.
    decoder.Feed(code(kEnd), keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].String(), "x");
    EXPECT_EQ(keys[1].type, KeyType::Runes);
    EXPECT_TRUE(keys[1].paste);
    EXPECT_EQ(keys[1].text, "a\x1b/\nü");
}

TEST(DecodeMouse, ReportsPressesAndTheWheelOnly) {
    struct Case {
        mmask_t buttons;
        int x, y;
        std::optional<MouseAction> action;
    } cases[] = {
        {BUTTON1_PRESSED, 4, 2, MouseAction::Left},
        {BUTTON2_PRESSED, 0, 0, MouseAction::Middle},
        {BUTTON3_PRESSED, 79, 23, MouseAction::Right},
        {BUTTON4_PRESSED, 5, 5, MouseAction::WheelUp},
        {BUTTON5_PRESSED, 5, 5, MouseAction::WheelDown},
        {BUTTON1_PRESSED | BUTTON_CTRL, 4, 2, MouseAction::Left},
        {BUTTON1_RELEASED, 4, 2, std::nullopt},
        {BUTTON1_CLICKED, 4, 2, std::nullopt},
        {REPORT_MOUSE_POSITION, 4, 2, std::nullopt},
        {0, 4, 2, std::nullopt},
        {BUTTON1_PRESSED, -1, 2, std::nullopt},  // outside the window
    };
    for (const Case& c : cases) {
        std::optional<MouseMsg> got = DecodeMouse(c.x, c.y, c.buttons);
        // Both sides must agree before the values are read; a case that expects nothing then skips
        // the checks below.
        ASSERT_EQ(got.has_value(), c.action.has_value()) << c.buttons;
        if (!got) continue;
        EXPECT_EQ(got->action, *c.action) << c.buttons;
        EXPECT_EQ(got->X, c.x);
        EXPECT_EQ(got->Y, c.y);
    }
}

}  // namespace
}  // namespace tui
