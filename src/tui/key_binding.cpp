#include "tui/key_binding.h"

#include <algorithm>

#include "tui/style.h"
#include "tui/text.h"

namespace tui {
namespace {

const Style& keyStyle() {
    static const Style s = Style().Foreground("#909090");
    return s;
}
const Style& descStyle() {
    static const Style s = Style().Foreground("#5C5C5C");
    return s;
}
const Style& sepStyle() {
    static const Style s = Style().Foreground("#3C3C3C");
    return s;
}

}  // namespace

bool KeyBinding::Matches(const KeyMsg& key) const {
    if (!enabled) return false;
    std::string name = key.String();
    return std::find(keys.begin(), keys.end(), name) != keys.end();
}

std::string ShortHelpView(const std::vector<const KeyBinding*>& bindings, int width) {
    const std::string sep = sepStyle().Render(" • ");
    const std::string ellipsis = sepStyle().Render(" …");
    std::string out;
    int used = 0;
    for (const KeyBinding* b : bindings) {
        if (!b->enabled || b->keys.empty()) continue;
        std::string item = (out.empty() ? "" : sep) + keyStyle().Render(b->helpKey) + " " + descStyle().Render(b->helpDesc);
        int w = Width(item);
        if (width > 0 && used + w > width) {
            if (used + Width(ellipsis) <= width) out += ellipsis;
            break;
        }
        out += item;
        used += w;
    }
    return out;
}

std::string FullHelpView(const std::vector<std::vector<const KeyBinding*>>& groups, int width) {
    const std::string gap = "    ";
    std::vector<std::string> columns;
    int used = 0;
    for (const auto& group : groups) {
        std::vector<std::string> keys, descs;
        for (const KeyBinding* b : group) {
            if (!b->enabled || b->keys.empty()) continue;
            keys.push_back(keyStyle().Render(b->helpKey));
            descs.push_back(descStyle().Render(b->helpDesc));
        }
        if (keys.empty()) continue;
        std::string column = JoinHorizontal(Position::Top, {JoinLines(keys), " ", JoinLines(descs)});
        int w = Width(column) + (columns.empty() ? 0 : Width(gap));
        if (width > 0 && used + w > width) break;
        if (!columns.empty()) columns.push_back(gap);
        columns.push_back(std::move(column));
        used += w;
    }
    return JoinHorizontal(Position::Top, columns);
}

}  // namespace tui
