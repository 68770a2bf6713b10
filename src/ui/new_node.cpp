#include "ui/new_node.h"

#include <algorithm>
#include <array>

#include "quarl/validation.h"
#include "tui/style.h"

namespace ui {
namespace {

using Check = quarl::Status (*)(std::string_view);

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

constexpr int kNameInput = 0, kPoolInput = 1, kProfileInput = 2, kCpuInput = 3, kMaxMemInput = 4, kMinMemInput = 5,
              kPrefixInput = 6, kImageInput = 7, kUserDataInput = 8, kVolumeInput = 9;
constexpr int kInputWidth = 30;
constexpr int kLabelWidth = 30;

const tui::Style& inputStyle() {
    static const tui::Style style = tui::Style().Foreground("#FF06B7");
    return style;
}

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
    inputs.front().Focus();
    return inputs;
}

NewNodeModel NewNodeForm() {
    NewNodeModel form;
    form.inputs = initTextInputs();
    return form;
}

tui::Cmd NewNodeModel::Init() { return tui::Blink(); }

void NewNodeModel::nextNewNodeInput() { focusIndex = (focusIndex + 1) % GetInputLength(); }

void NewNodeModel::prevNewNodeInput() {
    if (--focusIndex < 0) focusIndex = GetInputLength() - 1;
}

tui::Cmd NewNodeModel::Update(const tui::Msg& msg) {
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
    return updateInputs(msg);
}

tui::Cmd NewNodeModel::updateInputs(const tui::Msg& msg) {
    for (auto& in : inputs) in.Blur();
    inputs[static_cast<std::size_t>(focusIndex)].Focus();
    std::vector<tui::Cmd> cmds;
    for (auto& in : inputs) cmds.push_back(in.Update(msg));
    return tui::Batch(std::move(cmds));
}

std::string NewNodeModel::View() const {
    auto item = [&](int i) {
        return inputStyle().Width(kLabelWidth).Render(kInputs[static_cast<std::size_t>(i)].label) + "\n" +
               inputs[static_cast<std::size_t>(i)].View();
    };
    std::string out = "Rivlo New Node\n";
    for (int i = kNameInput; i <= kProfileInput; ++i) out += item(i) + "\n";
    out += "VM Information\n";
    for (int i = kCpuInput; i <= kVolumeInput; ++i) out += item(i) + "\n";
    return out;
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
    vm.VM.MinMemory = std::min(number(at(kMinMemInput)), vm.VM.MaxMemory);
    vm.VM.PrefixCount = number(at(kPrefixInput));
    vm.VM.UserData = at(kUserDataInput).Value();
    vm.VM.VolumeSize = number(at(kVolumeInput));
    vm.VM.EnableWO = false;
    return vm;
}

}  // namespace ui
