/*
 * Builds the new-node form from one table of ten inputs, keeps a single focus index over them, and
 * turns their text into a `quarl::NewVM`. Each message passes through `Update` in a fixed order:
 * window height, focus move or cursor mode, the inputs themselves, then scrolling. Scrolling
 * stores the first visible row in `top`, which `View` uses to cut its window out of the rows from
 * `lines`. The row arithmetic in `labelRow` and the order in which `lines` pushes rows must
 * therefore change together.
 */
#include "ui/new_node.h"

#include <algorithm>
#include <array>

#include "quarl/validation.h"
#include "tui/style.h"
#include "tui/text.h"

namespace ui {
namespace {

using Check = quarl::Status (*)(std::string_view);

// `check` may be null, which leaves the input without validation.
struct InputSetup {
    const char* label;
    const char* placeholder;
    int charLimit;
    Check check;
};

constexpr std::array<InputSetup, 10> kInputs = {{
    {"Node Name", "node-0", 30, quarl::NodeNameValidator},
    {"Pool Name", "poolA", 30, nullptr},
    {"Profile Name", "az1", 30, nullptr},
    {"CPUs", "4", 3, quarl::CpuMemValidator},
    {"Max Memory (MB)", "8096", 6, quarl::CpuMemValidator},
    {"Min Memory (MB)", "2048", 5, quarl::CpuMemValidator},
    {"Prefix Count", "0", 2, quarl::PrefixValidator},
    {"Image Name", "ubuntu", 30, nullptr},
    {"Base64 Encoded User Data", "base64 encoded user data", 5000, nullptr},
    {"Volume Size", "0", 5, quarl::CpuMemValidator},
}};

// These are positions in `kInputs`, so reordering the table means renumbering them. The order is
// also the order on screen, and the inputs from `kCpuInput` on stand under the second heading.
constexpr int kNameInput = 0, kPoolInput = 1, kProfileInput = 2, kCpuInput = 3, kMaxMemInput = 4, kMinMemInput = 5,
              kPrefixInput = 6, kImageInput = 7, kUserDataInput = 8, kVolumeInput = 9;
constexpr int kInputWidth = 30;
constexpr int kLabelWidth = 30;

const tui::Style& inputStyle() {
    static const tui::Style style = tui::Style().Foreground("#FF06B7");
    return style;
}

// Adapts a `quarl` check to the input's convention, where nullopt means accepted and a string is
// the error's text. The lambda holds the function pointer by value, so it stays valid after this
// call.
tui::Validator validator(Check check) {
    if (check == nullptr) return {};
    return [check](const std::string& text) -> std::optional<std::string> {
        auto status = check(text);
        if (status) return std::nullopt;
        return status.error().text();
    };
}

std::int64_t number(const tui::TextInput& input) { return quarl::ParseInt64(input.Value()).value_or(0); }

}  // namespace

std::vector<tui::TextInput> initTextInputs() {
    std::vector<tui::TextInput> inputs(kInputs.size());
    for (std::size_t i = 0; i < kInputs.size(); ++i) {
        tui::TextInput& in = inputs[i];
        in.Prompt = "";
        in.Placeholder = kInputs[i].placeholder;
        in.CharLimit = kInputs[i].charLimit;
        in.Width = kInputWidth;
        in.Validate = validator(kInputs[i].check);
    }
    // Has to agree with `focusIndex`, which starts at 0.
    inputs.front().Focus();
    return inputs;
}

NewNodeModel NewNodeForm() {
    NewNodeModel form;
    form.inputs = initTextInputs();
    return form;
}

tui::Cmd NewNodeModel::Init() { return tui::Blink(); }

// Wraps from input 9 to 0. The inputs must be filled before this runs, as `NewNodeForm` does,
// because with none the modulo would divide by zero.
void NewNodeModel::nextNewNodeInput() { focusIndex = (focusIndex + 1) % GetInputLength(); }

void NewNodeModel::prevNewNodeInput() {
    // Tested instead of using a modulo, since -1 % 10 is -1 in C++.
    if (--focusIndex < 0) focusIndex = GetInputLength() - 1;
}

tui::Cmd NewNodeModel::Update(const tui::Msg& msg) {
    if (const auto* size = msg.As<tui::WindowSizeMsg>()) height = size->Height;
    if (const auto* key = msg.As<tui::KeyMsg>()) {
        std::string name = key->String();
        if (name == "tab" || name == "enter" || name == "shift+tab" || name == "up" || name == "down") {
            if (name == "up" || name == "shift+tab") prevNewNodeInput();
            else nextNewNodeInput();
        } else if (name == "ctrl+r") {
            cursorMode = cursorMode + 1 > 2 ? 0 : cursorMode + 1;
            for (auto& in : inputs) in.SetCursorMode(static_cast<tui::CursorMode>(cursorMode));
        }
    }
    // The focus has moved by now, so the same key reaches the inputs with the new one focused.
    tui::Cmd cmd = updateInputs(msg);
    // Comes last because the height and the focus may both have changed above.
    keepFocusShown();
    return cmd;
}

// Only the input at the focus index is focused. The one that already is stays
// as it is: blurring and focusing it again would restart its blink in the
// hidden half, after every message, blink ticks included.
tui::Cmd NewNodeModel::updateInputs(const tui::Msg& msg) {
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (static_cast<int>(i) != focusIndex) inputs[i].Blur();
    inputs[static_cast<std::size_t>(focusIndex)].Focus();
    std::vector<tui::Cmd> cmds;
    // Unfocused inputs get the message too, and the commands of all ten are returned as one batch.
    for (auto& in : inputs) cmds.push_back(in.Update(msg));
    return tui::Batch(std::move(cmds));
}

namespace {

// The row of input i's label: the heading, two rows per input before it,
// and the second heading before the VM inputs.
int labelRow(int i) { return 1 + 2 * i + (i >= kCpuInput ? 1 : 0); }

}  // namespace

// Each label and each input must take exactly one row, as `labelRow` assumes. For CPUs it gives 1
// + 2 * 3 + 1 = 8: heading in row 0, three pairs in rows 1 to 6, second heading in row 7, label in
// row 8 and text in row 9.
std::vector<tui::Canvas> NewNodeModel::lines() const {
    std::vector<tui::Canvas> out = {tui::Canvas::FromText("Rivlo New Node")};
    for (int i = kNameInput; i <= kVolumeInput; ++i) {
        if (i == kCpuInput) out.push_back(tui::Canvas::FromText("VM Information"));
        out.push_back(inputStyle().Width(kLabelWidth).Render(kInputs[static_cast<std::size_t>(i)].label));
        out.push_back(inputs[static_cast<std::size_t>(i)].View());
    }
    if (submitting) out.push_back(tui::Canvas::FromText("Adding node..."));
    return out;
}

void NewNodeModel::SetSubmitting(bool on) {
    submitting = on;
    // The extra line changes the number of rows, so the scroll position is worked out again.
    keepFocusShown();
}

// Scrolls as little as needed so that the focused input's label and text (and
// the submission's line while it shows) are inside the window.
void NewNodeModel::keepFocusShown() {
    // The last label is in row 20, so the form has 22 rows, or 23 with the submission's line. This
    // must equal the size of what `lines` returns.
    int total = labelRow(kVolumeInput) + 2 + (submitting ? 1 : 0);
    if (height <= 0 || total <= height) {
        top = 0;
        return;
    }
    int first = labelRow(focusIndex);
    int last = submitting ? total - 1 : first + 1;
    if (last - first + 1 > height) first = last - height + 1;  // the input itself wins over its label
    if (first < top) top = first;
    // With 10 rows and `top` 0, moving to Max Memory gives rows 10 and 11, so `top` becomes 11 -
    // 10 + 1 = 2 and rows 2 to 11 show.
    if (last >= top + height) top = last - height + 1;
    // Pulls `top` back when the window has grown, so that no rows stay unused at the bottom. The
    // upper bound is positive here because a form that fits has already returned.
    top = std::clamp(top, 0, total - height);
}

tui::Canvas NewNodeModel::View() const {
    std::vector<tui::Canvas> rows = lines();
    std::vector<tui::Canvas> out;
    int count = static_cast<int>(rows.size());
    int shown = height > 0 && count > height ? height : count;
    int first = shown < count ? top : 0;
    for (int i = first; i < first + shown && i < count; ++i) out.push_back(rows[static_cast<std::size_t>(i)]);
    out.emplace_back(0, 1);  // the row after the last line, empty
    return tui::JoinVertical(tui::Position::Left, out);
}

quarl::NewVM NewNodeModel::GetInputs() const {
    auto at = [&](int i) -> const tui::TextInput& { return inputs[static_cast<std::size_t>(i)]; };
    quarl::NewVM vm;
    vm.NodeName = at(kNameInput).Value();
    vm.PoolName = at(kPoolInput).Value();
    vm.ProfileName = at(kProfileInput).Value();
    vm.VM.ImageName = at(kImageInput).Value();
    vm.VM.CPUs = std::max<std::int64_t>(number(at(kCpuInput)), 1);
    vm.VM.MaxMemory = std::max<std::int64_t>(number(at(kMaxMemInput)), 1024);
    // Uses the MaxMemory already raised above, so the order matters: a maximum of 512 and a
    // minimum of 2048 both end up as 1024.
    vm.VM.MinMemory = std::min(number(at(kMinMemInput)), vm.VM.MaxMemory);
    vm.VM.PrefixCount = number(at(kPrefixInput));
    vm.VM.UserData = at(kUserDataInput).Value();
    vm.VM.VolumeSize = number(at(kVolumeInput));
    // The form has no input for this, so it is fixed.
    vm.VM.EnableWO = false;
    return vm;
}

// Ask this before giving the key to `Update`: that same Enter moves the focus from the last input
// to the first, after which the answer is false.
bool SendsForm(const NewNodeModel& form, const tui::KeyMsg& key) {
    return key.String() == "enter" && form.GetFocusIndex() == form.GetInputLength() - 1;
}

std::string NewNodeOutcome(const quarl::Status& added) {
    return added ? "Node added successfully!" : "Failed to add node: " + tui::Printable(added.error().text());
}

}  // namespace ui
