/*
 * Wraps visible::appendVisibleText with one fixed style, in which tabs stay and controls are not
 * spelled by name; callers choose only about line ends.
 */
#include "quarl/visible.h"

#include "visible/visible_text.h"

namespace quarl {

std::string visible(std::string_view text, bool keepLineEnds) {
    std::string out;
    out.reserve(text.size());
    appendVisible(out, text, keepLineEnds);
    return out;
}

void appendVisible(std::string& out, std::string_view text, bool keepLineEnds) {
    visible::appendVisibleText(out, text, visible::VisibleStyle{.keepTabs = true, .keepLineEnds = keepLineEnds, .namedControls = false});
}

}  // namespace quarl
