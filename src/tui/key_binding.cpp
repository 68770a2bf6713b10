/*
 * Compares key presses with bindings by name and lays out the help for the bindings that can be
 * used now. Both help views skip a binding that is disabled or has no keys, so the help follows
 * the same enabled flag that Matches obeys. They add parts from left to right and stop at the
 * first that would pass the width.
 */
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
    // The whole name has to be equal, so "alt+q" does not trigger a binding for "q", and the space
    // bar is bound as " ", not as "space".
    std::string name = key.String();
    return std::find(keys.begin(), keys.end(), name) != keys.end();
}

Canvas ShortHelpView(const std::vector<const KeyBinding*>& bindings, int width) {
    const Canvas sep = sepStyle().Render(" • ");
    const Canvas ellipsis = sepStyle().Render(" …");
    std::vector<Canvas> out;
    int used = 0;
    for (const KeyBinding* b : bindings) {
        if (!b->enabled || b->keys.empty()) continue;
        std::vector<Canvas> item;
        if (!out.empty()) item.push_back(sep);
        item.push_back(keyStyle().Render(b->helpKey));
        item.push_back(Canvas::FromText(" "));
        item.push_back(descStyle().Render(b->helpDesc));
        Canvas joined = JoinHorizontal(Position::Top, item);
        int w = joined.Width();
        // For "q quit" and "? more" the items take 6 and 3 + 6 cells, so at width 12 the second
        // does not fit and the ellipsis, 2 cells wide, ends the line at 8.
        if (width > 0 && used + w > width) {
            if (used + ellipsis.Width() <= width) out.push_back(ellipsis);
            break;
        }
        out.push_back(std::move(joined));
        used += w;
    }
    return JoinHorizontal(Position::Top, out);
}

Canvas FullHelpView(const std::vector<std::vector<const KeyBinding*>>& groups, int width) {
    const Canvas gap = Canvas::FromText("    ");
    std::vector<Canvas> columns;
    int used = 0;
    for (const auto& group : groups) {
        std::vector<Canvas> keys, descs;
        for (const KeyBinding* b : group) {
            if (!b->enabled || b->keys.empty()) continue;
            keys.push_back(keyStyle().Render(b->helpKey));
            descs.push_back(descStyle().Render(b->helpDesc));
        }
        // A group without usable bindings gets neither a column nor a gap.
        if (keys.empty()) continue;
        Canvas column = JoinHorizontal(Position::Top, {JoinVertical(Position::Left, keys), Canvas::FromText(" "),
                                                       JoinVertical(Position::Left, descs)});
        int w = column.Width() + (columns.empty() ? 0 : gap.Width());
        if (width > 0 && used + w > width) break;
        if (!columns.empty()) columns.push_back(gap);
        columns.push_back(std::move(column));
        used += w;
    }
    return JoinHorizontal(Position::Top, columns);
}

}  // namespace tui
