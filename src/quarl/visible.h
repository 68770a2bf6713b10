#pragma once
// Text from a server made safe to print on a terminal.

#include <string>
#include <string_view>

namespace quarl {

/// `text` with every unshown character except tab written as a visible
/// escape such as \u001b (appendVisibleText with the controls spelled by
/// number): C0 controls, DEL, the C1 controls U+0080 to U+009F, bidirectional
/// and zero-width characters, and "\x80" for a byte that is not UTF-8. A
/// server's text then cannot move the cursor, change colours, set the window
/// title or start a line of its own. With `keepLineEnds`, "\n" and "\r\n"
/// stay as they are (for texts that are several lines by nature).
std::string visible(std::string_view text, bool keepLineEnds = false);

/// Appends visible(text, keepLineEnds) to `out`.
void appendVisible(std::string& out, std::string_view text, bool keepLineEnds = false);

}  // namespace quarl
