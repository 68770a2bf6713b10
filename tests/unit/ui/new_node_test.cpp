/*
 * Feeds the new-node form key presses, pastes and window sizes through tui::Deliver, then reads
 * back its drawn rows, its inputs, its focus index and the quarl::NewVM that GetInputs builds.
 * Each test starts from a fresh NewNodeForm, because focus, text and cursor mode carry over from
 * one message to the next. The marked helper flattens a canvas into text with style marks, and
 * form builds the text it should equal. Commands the form returns are run by hand with
 * tui::RunImmediate, which splits them into messages and pending ticks.
 */
#include <gtest/gtest.h>

#include "keys.h"
#include "tui/program.h"
#include "tui/text.h"
#include "ui/new_node.h"

namespace ui {
namespace {

using testing::key;
using testing::paste;

// Position here is the input's index in the form, and the tests use those bare numbers: 3 is CPUs,
// 4 and 5 the memory limits, 6 the prefix count, 9 the volume size.
const char* const kLabels[] = {"Node Name",       "Pool Name",    "Profile Name", "CPUs",
                               "Max Memory (MB)", "Min Memory (MB)", "Prefix Count", "Image Name",
                               "Base64 Encoded User Data", "Volume Size"};
// Runs parallel to kLabels, so both must keep the same order and length.
const char* const kPlaceholders[] = {"node-0", "poolA",  "az1", "4", "8096", "2048", "0", "ubuntu",
                                     "base64 encoded user data", "0"};

// The form's rows with their styles marked, plain blanks at the ends left
// out: <pink>, {faint}, [reversed].
std::string marked(const tui::Canvas& view) {
    // Styles are compared whole, so a pink run that also carried an attribute would not be marked
    // as a label.
    const tui::CellStyle pink{tui::Color::RGB(0xFF06B7), {}, 0};
    std::string out;
    for (int row = 0; row < view.Height(); ++row) {
        if (row > 0) out += '\n';
        std::vector<tui::StyledRun> runs = view.Runs(row);
        // Only a last run in the default style is trimmed. A cursor drawn as a reversed blank must
        // survive, or "16[ ]" would read "16". If the run is all blanks, find_last_not_of gives
        // npos, adding 1 wraps it to 0, and the whole run goes.
        if (!runs.empty() && runs.back().style == tui::CellStyle{})
            runs.back().text.erase(runs.back().text.find_last_not_of(' ') + 1);
        for (const tui::StyledRun& run : runs) {
            if (run.style == pink) out += "<" + run.text + ">";
            else if (run.style.attrs == tui::kFaint) out += "{" + run.text + "}";
            else if (run.style.attrs == tui::kReverse) out += "[" + run.text + "]";
            else out += run.text;
        }
    }
    return out;
}

std::string label(const std::string& text) { return "<" + text + ">"; }

// With focus, the cursor covers the placeholder's first character: "node-0" becomes "[n]{ode-0}".
// Without it the whole text is faint.
std::string placeholder(const std::string& text, bool focused) {
    if (!focused) return "{" + text + "}";
    return "[" + text.substr(0, 1) + "]{" + text.substr(1) + "}";
}

// Needs ten entries in inputViews, one per input. The second heading goes in just before index 3,
// and the text ends with a line end, as the view does.
std::string form(const std::vector<std::string>& inputViews) {
    std::string out = "Rivlo New Node\n";
    for (int i = 0; i < 10; ++i) {
        if (i == 3) out += "VM Information\n";
        out += label(kLabels[i]) + "\n" + inputViews[static_cast<std::size_t>(i)] + "\n";
    }
    return out;
}

void send(NewNodeModel& f, const std::vector<std::string>& keys) {
    for (const auto& k : keys) tui::Deliver(f, key(k));
}

// Moves the focus to input `index` and types `text` there.
void fill(NewNodeModel& f, int index, const std::string& text, bool asPaste = true) {
    while (f.GetFocusIndex() != index) tui::Deliver(f, key("tab"));
    // The two ways differ in what gets checked: a paste is judged as one text, while keys are
    // judged one at a time. "12x" pasted into CPUs leaves nothing, but the keys 1, x, 2 leave
    // "12".
    if (asPaste) {
        tui::Deliver(f, paste(text));
    } else {
        for (char c : text) tui::Deliver(f, key(std::string(1, c)));
    }
}

TEST(NewNodeForm, ViewLabelsEveryInputInColour) {
    NewNodeModel f = NewNodeForm();
    std::vector<std::string> views;
    for (int i = 0; i < 10; ++i) views.push_back(placeholder(kPlaceholders[i], i == 0));
    EXPECT_EQ(marked(f.View()), form(views));
    EXPECT_EQ(f.View().Width(), 30);

    // The fill leaves the focus on input 3, so input 0 loses its cursor and goes all faint, while
    // input 3 shows its text followed by the cursor on a blank.
    fill(f, 3, "16");
    views[0] = placeholder(kPlaceholders[0], false);
    views[3] = "16[ ]";
    EXPECT_EQ(marked(f.View()), form(views));
}

// A key whose result would break the limit or the check is dropped and the earlier text stays: 1
// then 4 in the prefix count leaves "1", since 14 is over 13. A lone "-" is refused because it is
// not a number, yet it may go in front of an existing 5. Deletion may empty a number.
TEST(NewNodeForm, InputsKeepTheirLimitsAndChecks) {
    struct Case {
        int input;
        std::vector<std::string> keys;
        std::string value;
    } cases[] = {
        {0, {"a", "/", "b"}, "ab"},
        {3, {"1", "x", "2"}, "12"},
        {3, {"1", "2", "3", "4"}, "123"},
        {4, {"1", "2", "3", "4", "5", "6", "7"}, "123456"},
        {5, {"1", "2", "3", "4", "5", "6"}, "12345"},
        {9, {"1", "2", "3", "4", "5", "6"}, "12345"},
        {6, {"1", "4"}, "1"},
        {6, {"1", "3"}, "13"},
        {6, {"1", "3", "0"}, "13"},
        {3, {"-"}, ""},
        {3, {"5", "home", "-"}, "-5"},
        {3, {"1", "2", "backspace", "backspace"}, ""},
        {8, {"Y", "W", "J", "j", "="}, "YWJj="},
    };
    for (const auto& c : cases) {
        NewNodeModel f = NewNodeForm();
        while (f.GetFocusIndex() != c.input) tui::Deliver(f, key("tab"));
        send(f, c.keys);
        EXPECT_EQ(f.Inputs()[static_cast<std::size_t>(c.input)].Value(), c.value)
            << kLabels[c.input] << " " << ::testing::PrintToString(c.keys);
    }
}

// The cut comes from the length limit, so 40 characters become 30 and "12345678" becomes "123456".
// A paste that fails the check is dropped whole, not up to the bad character.
TEST(NewNodeForm, PastesAreCutToTheLimitAndChecked) {
    NewNodeModel f = NewNodeForm();
    fill(f, 0, std::string(40, 'n'));
    fill(f, 1, "pool/1");  // only the node name forbids a slash
    fill(f, 3, "12x");
    fill(f, 4, "12345678");
    EXPECT_EQ(f.Inputs()[0].Value(), std::string(30, 'n'));
    EXPECT_EQ(f.Inputs()[1].Value(), "pool/1");
    EXPECT_EQ(f.Inputs()[3].Value(), "");
    EXPECT_EQ(f.Inputs()[4].Value(), "123456");
}

// From input 0, going back lands on 9. Letters, left and ctrl+r leave the focus alone.
TEST(NewNodeForm, FocusMovesOneInputAtATimeWithWrapAround) {
    struct Case {
        std::vector<std::string> keys;
        int focus;
    } cases[] = {
        {{"tab"}, 1},           {{"enter", "down"}, 2},     {{"up"}, 9},
        {{"shift+tab"}, 9},     {{"tab", "shift+tab"}, 0},  {{"a", "left", "x", "ctrl+r"}, 0},
    };
    for (const auto& c : cases) {
        NewNodeModel f = NewNodeForm();
        send(f, c.keys);
        EXPECT_EQ(f.GetFocusIndex(), c.focus) << ::testing::PrintToString(c.keys);
        // Checks all ten inputs, so that a move which forgot to blur the old one would show.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(f.Inputs()[static_cast<std::size_t>(i)].Focused(), i == c.focus);
    }
    NewNodeModel f = NewNodeForm();
    for (int i = 0; i < 10; ++i) tui::Deliver(f, key("tab"));
    EXPECT_EQ(f.GetFocusIndex(), 0);
    EXPECT_EQ(f.GetInputLength(), 10);
}

// Focus ends on input 1 after passing through 2, and every input is checked, so a key name leaking
// in as text anywhere would be caught.
TEST(NewNodeForm, FocusKeysAndCtrlRTypeNothing) {
    NewNodeModel f = NewNodeForm();
    send(f, {"tab", "enter", "up", "down", "shift+tab", "ctrl+r"});
    for (const auto& in : f.Inputs()) EXPECT_EQ(in.Value(), "");
}

TEST(NewNodeForm, CtrlRCyclesTheCursorModeOfEveryInput) {
    NewNodeModel f = NewNodeForm();
    const tui::CursorMode expected[] = {tui::CursorMode::Static, tui::CursorMode::Hide, tui::CursorMode::Blink};
    for (tui::CursorMode mode : expected) {
        send(f, {"ctrl+r"});
        EXPECT_EQ(f.CursorMode(), static_cast<int>(mode));
        for (const auto& in : f.Inputs()) EXPECT_EQ(in.GetCursorMode(), mode);
    }
    // The loop ended on Blink, so two more presses pass Static and stop at Hide.
    send(f, {"ctrl+r", "ctrl+r"});
    EXPECT_EQ(marked(f.View()).find('['), std::string::npos);  // a hidden cursor is not drawn
}

// CPUs of 0 or -5 become 1, and a maximum memory below 1024 becomes 1024. The minimum is then
// capped by the corrected maximum: 512 and 600 give 1024 and 600, while 2048 and 4096 give 2048
// twice. Negative minimum, prefix and volume values pass through unchanged.
TEST(NewNodeForm, GetInputsConvertsAndCorrects) {
    struct Case {
        std::map<int, std::string> typed;
        std::int64_t cpus, maxMem, minMem, prefix, volume;
    } cases[] = {
        {{}, 1, 1024, 0, 0, 0},
        {{{3, "4"}, {4, "8096"}, {5, "2048"}, {6, "2"}, {9, "100"}}, 4, 8096, 2048, 2, 100},
        {{{3, "-5"}, {4, "-5"}, {5, "-5"}}, 1, 1024, -5, 0, 0},
        {{{3, "0"}}, 1, 1024, 0, 0, 0},
        {{{4, "2048"}, {5, "4096"}}, 1, 2048, 2048, 0, 0},
        {{{4, "512"}, {5, "600"}}, 1, 1024, 600, 0, 0},
        {{{4, "1024"}, {5, "1024"}}, 1, 1024, 1024, 0, 0},
        {{{6, "-9"}, {9, "-1"}}, 1, 1024, 0, -9, -1},
    };
    for (const auto& c : cases) {
        NewNodeModel f = NewNodeForm();
        // Has to paste: typed key by key, the "-" of "-5" would be refused and 5 would be left.
        for (const auto& [input, text] : c.typed) fill(f, input, text);
        quarl::NewVM vm = f.GetInputs();
        EXPECT_EQ(vm.VM.CPUs, c.cpus);
        EXPECT_EQ(vm.VM.MaxMemory, c.maxMem);
        EXPECT_EQ(vm.VM.MinMemory, c.minMem);
        EXPECT_EQ(vm.VM.PrefixCount, c.prefix);
        EXPECT_EQ(vm.VM.VolumeSize, c.volume);
        EXPECT_FALSE(vm.VM.EnableWO);
    }
}

// The space in the pool name is kept, and the user data is handed on still encoded.
TEST(NewNodeForm, GetInputsTakesTheTextsAsTheyAre) {
    NewNodeModel f = NewNodeForm();
    fill(f, 0, "node-1");
    fill(f, 1, "pool A");
    fill(f, 2, "az1");
    fill(f, 7, "ubuntu");
    fill(f, 8, "I2Nsb3VkLWNvbmZpZw==");
    quarl::NewVM vm = f.GetInputs();
    EXPECT_EQ(vm.NodeName, "node-1");
    EXPECT_EQ(vm.PoolName, "pool A");
    EXPECT_EQ(vm.ProfileName, "az1");
    EXPECT_EQ(vm.VM.ImageName, "ubuntu");
    EXPECT_EQ(vm.VM.UserData, "I2Nsb3VkLWNvbmZpZw==");
    // A number emptied by deletion, or left as a lone sign, counts as 0.
    NewNodeModel g = NewNodeForm();
    // A sign cannot be typed first, so it is put before the 7, giving "-7", and delete then
    // removes the digit. Deleting is not checked, which is how "-" can remain.
    fill(g, 5, "7", false);
    send(g, {"home", "-", "delete"});
    EXPECT_EQ(g.Inputs()[5].Value(), "-");
    EXPECT_EQ(g.GetInputs().VM.MinMemory, 0);
}

TEST(NewNodeForm, InitStartsTheCursorBlinking) {
    NewNodeModel f = NewNodeForm();
    // Blinking takes two steps: Init yields one message, and handing that to Update yields the
    // first tick.
    tui::Immediate init = tui::RunImmediate(f.Init());
    ASSERT_EQ(init.messages.size(), 1u);
    tui::Immediate started = tui::RunImmediate(f.Update(init.messages[0]));
    EXPECT_EQ(started.ticks.size(), 1u);  // only the focused input blinks
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

using testing::key;

TEST(NewNodeForm, ALowWindowScrollsToTheFocusedInput) {
    NewNodeModel f = NewNodeForm();
    tui::Deliver(f, tui::WindowSizeMsg{40, 10});
    // Draws the form anew on each call, so rows() shows the effect of the last message, whereas
    // shown below is a snapshot.
    auto rows = [&] { return tui::SplitLines(f.View().TrimmedText()); };
    EXPECT_EQ(f.View().Height(), 11);  // ten rows and the final line end
    EXPECT_EQ(rows()[0], "Rivlo New Node");
    for (int i = 0; i < 10; ++i) {
        // The focused input's label and text are on screen, and typing lands there.
        const std::string label = std::string(kLabels[i]);
        std::vector<std::string> shown = rows();
        auto at = std::find_if(shown.begin(), shown.end(), [&](const std::string& r) { return r.starts_with(label); });
        ASSERT_NE(at, shown.end()) << label;
        ASSERT_NE(at + 1, shown.end()) << label;
        tui::Deliver(f, key(i == 0 ? "n" : "7"));
        // The row index comes from the snapshot taken before typing, so this also requires that
        // typing does not scroll the form.
        EXPECT_TRUE(rows()[static_cast<std::size_t>(at + 1 - shown.begin())].starts_with(i == 0 ? "n" : "7") ||
                    i == 6)  // 7 is above the prefix maximum: refused
            << label;
        tui::Deliver(f, key("tab"));
    }
    EXPECT_TRUE(rows()[0].starts_with("Node Name"));  // tab from the last input wraps to the top
    // Wraps back to input 9, whose label sits in row 8 so that its text fills the last of the ten
    // rows.
    tui::Deliver(f, key("up"));
    EXPECT_TRUE(rows()[8].starts_with("Volume Size"));
    // The full form needs 22 rows: two headings and ten pairs of label and text.
    tui::Deliver(f, tui::WindowSizeMsg{40, 30});
    EXPECT_EQ(rows()[0], "Rivlo New Node");  // room for everything again
}

TEST(NewNodeForm, TheFocusedInputBlinksOnAndOffWhileNothingIsTyped) {
    NewNodeModel f = NewNodeForm();
    tui::Immediate started = tui::RunImmediate(f.Update(tui::RunImmediate(f.Init()).messages.at(0)));
    ASSERT_EQ(started.ticks.size(), 1u);
    tui::Cmd tick = started.ticks[0];
    std::vector<bool> shown;
    for (int i = 0; i < 4; ++i) {
        // Each tick flips the cursor and must return exactly one new tick; with none the blinking
        // would stop, and with more it would speed up. Calling make() directly hands over the
        // tick's message at once.
        tui::Immediate next = tui::RunImmediate(f.Update(tick.make()));
        shown.push_back(f.Inputs()[0].GetCursor().Visible());
        ASSERT_EQ(next.ticks.size(), 1u);
        tick = next.ticks[0];
    }
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true}));
}

}  // namespace
}  // namespace ui
