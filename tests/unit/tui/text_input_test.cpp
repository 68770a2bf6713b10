/*
 * Feeds key messages to a TextInput and checks its value, cursor position, error and drawn row.
 * The input takes keys only after Focus, which the focused helper calls once the limit and the
 * validator are set. Update applies a key and returns a command, which the blink test runs by hand
 * to get at the timer ticks. The shown helper turns styles into brackets and braces so that a
 * drawn row can be compared as one string.
 */
#include <gtest/gtest.h>

#include <optional>

#include "tui/text_input.h"

namespace tui {
namespace {

// The input's row with its styles marked: [reversed] and {faint}.
std::string shown(const TextInput& in) {
    // Attributes are compared whole, so a run that is both reversed and faint would come out
    // unmarked.
    const Canvas view = in.View();
    std::string out;
    for (const StyledRun& run : view.Runs(0)) {
        if (run.style.attrs == kReverse) out += "[" + run.text + "]";
        else if (run.style.attrs == kFaint) out += "{" + run.text + "}";
        else out += run.text;
    }
    return out;
}

KeyMsg key(KeyType t, bool alt = false) {
    KeyMsg k = KeyMsg::Type(t);
    k.alt = alt;
    return k;
}
KeyMsg text(std::string s) { return KeyMsg::Runes(std::move(s)); }
// The paste flag makes the input treat the text as one pasted piece; line breaks and tabs in it
// become blanks.
KeyMsg paste(std::string s) {
    KeyMsg k = KeyMsg::Runes(std::move(s));
    k.paste = true;
    return k;
}

// A validator returns the reason for refusing, or nullopt to accept. An empty string passes here,
// as it has no character outside the digits.
std::optional<std::string> digitsOnly(const std::string& s) {
    if (s.find_first_not_of("0123456789") != std::string::npos) return "not digits";
    return std::nullopt;
}

// A limit of 0 means no limit, and an empty Validator means no check.
TextInput focused(int limit = 0, Validator check = {}) {
    TextInput in;
    in.CharLimit = limit;
    in.Validate = std::move(check);
    in.Focus();
    return in;
}

TEST(TextInput, EditsWithTheUsualKeys) {
    // The position counts characters before the cursor. In "one two  three" it starts at 14; one
    // word back is 9, the start of "three", and the next is 4, the start of "two". The pasted
    // "a\r\nb\tc" becomes the five characters "a b c", since \r\n gives a single blank, and moves
    // the cursor from 1 to 6.
    struct Case {
        const char* name;
        std::vector<KeyMsg> keys;
        std::string value;
        int pos;
    } cases[] = {
        {"typing", {text("h"), text("i"), key(KeyType::Space), text("yo")}, "hi yo", 5},
        {"insert in the middle", {text("helo"), key(KeyType::Left), text("l")}, "hello", 4},
        {"ctrl+b and ctrl+f", {text("ab"), key(KeyType::CtrlB), key(KeyType::CtrlB), key(KeyType::CtrlF)}, "ab", 1},
        {"home and end", {text("abc"), key(KeyType::Home), text("<"), key(KeyType::End), text(">")}, "<abc>", 5},
        {"ctrl+a and ctrl+e", {text("abc"), key(KeyType::CtrlA), text("<"), key(KeyType::CtrlE)}, "<abc", 4},
        {"backspace", {text("abc"), key(KeyType::Backspace)}, "ab", 2},
        {"backspace at the start", {text("abc"), key(KeyType::Home), key(KeyType::Backspace)}, "abc", 0},
        {"delete", {text("abc"), key(KeyType::Home), key(KeyType::Delete)}, "bc", 0},
        {"delete at the end", {text("abc"), key(KeyType::Delete)}, "abc", 3},
        {"word back", {text("one two  three"), key(KeyType::Left, true), key(KeyType::Left, true)}, "one two  three", 4},
        {"alt+f", {text("one two"), key(KeyType::Home), KeyMsg{KeyType::Runes, "f", true, false}},
         "one two", 3},
        {"ctrl+left", {text("one two"), key(KeyType::CtrlLeft)}, "one two", 4},
        {"delete word back", {text("one two "), key(KeyType::CtrlW)}, "one ", 4},
        {"delete word forward", {text("one two"), key(KeyType::Home), KeyMsg{KeyType::Runes, "d", true, false}},
         " two", 0},
        {"delete to start", {text("abcd"), key(KeyType::Left), key(KeyType::CtrlU)}, "d", 0},
        {"delete to end", {text("abcd"), key(KeyType::Home), key(KeyType::Right), key(KeyType::CtrlK)}, "a", 1},
        {"alt with a letter inserts nothing", {KeyMsg{KeyType::Runes, "x", true, false}}, "", 0},
        {"paste", {text("<>"), key(KeyType::Left), paste("a\r\nb\tc")}, "<a b c>", 6},
        {"keys without text", {key(KeyType::Enter), key(KeyType::Tab), key(KeyType::CtrlR), key(KeyType::Up)}, "", 0},
    };
    for (const auto& c : cases) {
        TextInput in = focused();
        for (const auto& k : c.keys) in.Update(k);
        EXPECT_EQ(in.Value(), c.value) << c.name;
        EXPECT_EQ(in.Position(), c.pos) << c.name;
    }
}

TEST(TextInput, LimitComesBeforeTheCheckAndRefusesWholeKeystrokes) {
    // stoi runs only after the digit test, so it is not given an empty or non-numeric string.
    auto atMost13 = [](const std::string& s) -> std::optional<std::string> {
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return "syntax";
        if (std::stoi(s) > 13) return "prefix max is 13";
        return std::nullopt;
    };
    // In the case "full before the check runs", 1 is taken, 14 is refused with an error, and 13 is
    // taken and clears that error. The 9 then meets a full input, so the check does not see "139"
    // and no error comes back. A refused paste leaves nothing behind, not even its valid first
    // digit.
    struct Case {
        const char* name;
        int limit;
        Validator check;
        std::vector<KeyMsg> keys;
        std::string value;
        std::optional<std::string> err;
    } cases[] = {
        {"limit", 3, {}, {text("1"), text("2"), text("3"), text("4")}, "123", std::nullopt},
        {"paste cut to the room left", 3, {}, {text("1"), paste("23456")}, "123", std::nullopt},
        {"check refuses", 0, digitsOnly, {text("1"), text("a"), text("2")}, "12", std::nullopt},
        {"refused paste", 0, digitsOnly, {text("1"), paste("2x")}, "1", "not digits"},
        {"14 above 13", 2, atMost13, {text("1"), text("4")}, "1", "prefix max is 13"},
        {"13 fits", 2, atMost13, {text("1"), text("3")}, "13", std::nullopt},
        {"full before the check runs", 2, atMost13, {text("1"), text("4"), text("3"), text("9")}, "13", std::nullopt},
        {"deleting is never checked", 0, digitsOnly, {text("12"), key(KeyType::Backspace), key(KeyType::Backspace)}, "",
         std::nullopt},
    };
    for (const auto& c : cases) {
        TextInput in = focused(c.limit, c.check);
        for (const auto& k : c.keys) in.Update(k);
        EXPECT_EQ(in.Value(), c.value) << c.name;
        EXPECT_EQ(in.Err(), c.err) << c.name;
    }
}

TEST(TextInput, IgnoresEverythingWithoutFocus) {
    TextInput in;
    EXPECT_FALSE(in.Update(text("a")));
    EXPECT_EQ(in.Value(), "");
    in.Focus();
    in.Update(text("a"));
    in.Blur();
    in.Update(key(KeyType::Backspace));
    EXPECT_EQ(in.Value(), "a");
}

TEST(TextInput, ViewShowsPlaceholderCursorAndWidth) {
    TextInput in;
    in.Prompt = "";
    in.Placeholder = "node-0";
    in.Width = 10;
    // Width counts the cells of text and cursor: six letters and four blanks make 10. The prompt
    // comes on top of that, as the last check shows.
    EXPECT_EQ(shown(in), "{node-0}    ");
    in.Focus();
    EXPECT_EQ(shown(in), "[n]{ode-0}    ");
    in.Update(text("abc"));
    EXPECT_EQ(shown(in), "abc[ ]      ");
    in.Update(key(KeyType::Left));
    EXPECT_EQ(shown(in), "ab[c]       ");
    in.SetCursorMode(CursorMode::Hide);
    EXPECT_EQ(shown(in), "abc       ");
    in.Blur();
    in.Prompt = "> ";
    EXPECT_EQ(shown(in), "> abc       ");
}

TEST(TextInput, ScrollsSidewaysToKeepTheCursorInView) {
    TextInput in = focused();
    in.Prompt = "";
    in.Width = 5;
    in.SetCursorMode(CursorMode::Static);
    in.Update(text("abcdefgh"));
    // The cursor after the last letter needs a cell of its own, which leaves four letters in a
    // width of 5.
    EXPECT_EQ(shown(in), "efgh[ ]");
    in.Update(key(KeyType::Home));
    EXPECT_EQ(shown(in), "[a]bcde");
    // The row showed a to e, so the fifth step, onto f, scrolls by exactly one letter.
    for (int i = 0; i < 5; ++i) in.Update(key(KeyType::Right));
    EXPECT_EQ(shown(in), "bcde[f]");
    in.Update(key(KeyType::End));
    in.Update(key(KeyType::Backspace));
    in.Update(key(KeyType::Backspace));
    EXPECT_EQ(shown(in), "cdef[ ]");  // text comes back in from the left
}

TEST(TextInput, CursorBlinksOnItsOwnLatestTick) {
    TextInput in = focused();
    in.Prompt = "";
    // RunImmediate hands back the ticks without waiting for them, so the test decides when each
    // one arrives.
    Immediate first = RunImmediate(in.Update(text("a")));
    ASSERT_EQ(first.ticks.size(), 1u);
    EXPECT_EQ(first.ticks[0].delay(), Cursor::kBlinkInterval);
    const std::string on = "a[ ]", off = "a ";
    EXPECT_EQ(shown(in), on);

    // The first tick hides the cursor and schedules the second. Delivering the first again must do
    // nothing, or old timers would make the cursor flicker.
    Immediate second = RunImmediate(in.Update(first.ticks[0].make()));
    EXPECT_EQ(shown(in), off);
    ASSERT_EQ(second.ticks.size(), 1u);
    EXPECT_FALSE(in.Update(first.ticks[0].make()));  // a stale tick changes nothing
    EXPECT_EQ(shown(in), off);

    TextInput other = focused();  // another cursor's tick is not ours
    // The same message goes to both inputs, and the owner must still accept it afterwards.
    other.Update(second.ticks[0].make());
    in.Update(second.ticks[0].make());
    EXPECT_EQ(shown(in), on);

    in.Update(text("b"));  // typing shows the cursor at once
    EXPECT_EQ(shown(in), "ab[ ]");
    in.SetCursorMode(CursorMode::Static);
    // A steady cursor asks for no further ticks.
    EXPECT_TRUE(RunImmediate(in.Update(text("c"))).ticks.empty());
}

}  // namespace
}  // namespace tui
