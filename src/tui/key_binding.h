#pragma once
// Key bindings: which key names trigger an action, and the help text that
// names them.

#include <string>
#include <vector>

#include "tui/canvas.h"
#include "tui/msg.h"

namespace tui {

struct KeyBinding {
    KeyBinding() = default;
    KeyBinding(std::vector<std::string> keyNames, std::string help = {}, std::string desc = {})
        : keys(std::move(keyNames)), helpKey(std::move(help)), helpDesc(std::move(desc)) {}

    std::vector<std::string> keys;  ///< names as `KeyMsg::String()` gives them
    std::string helpKey;            ///< how the help line shows the keys, e.g. "↑/k"
    std::string helpDesc;           ///< what the keys do, e.g. "up"
    bool enabled = true;

    bool Matches(const KeyMsg& key) const;
};

/// One help line, "↑/k up • ↓/j down", of the enabled bindings that have keys; cut with "…"
/// where it would pass `width` cells (0: no limit).
Canvas ShortHelpView(const std::vector<const KeyBinding*>& bindings, int width);

/// The full help: one column per group of enabled bindings that have keys, keys and descriptions aligned.
Canvas FullHelpView(const std::vector<std::vector<const KeyBinding*>>& groups, int width);

}  // namespace tui
