#pragma once
// Text from the server made safe to show on a terminal: nothing in it can
// move the cursor, change colours, set the title, start a new line, reorder
// what follows it or hide between the characters around it. This is the one
// rule for every text that reaches a terminal: the command line's messages,
// tables and names, the menu and the dashboard all show text through it.

#include <cstddef>
#include <string>
#include <string_view>

namespace visible {

/// True for a character that a terminal must never receive as it is: a C0
/// control, DEL, a C1 control (U+0080 to U+009F), a bidirectional override,
/// embedding, isolate or mark (U+061C, U+200E, U+200F, U+202A to U+202E,
/// U+2066 to U+2069), the line and paragraph separators (U+2028, U+2029)
/// and a zero-width or invisible character (U+200B to U+200D, U+2060 to
/// U+2064, U+FEFF).
bool isUnshownCharacter(char32_t c);

/// True when `text` holds a control character: a C0 control (tab and line
/// ends included), DEL, or a C1 control U+0080 to U+009F.
bool holdsControl(std::string_view text);

/// True when `text` holds a byte that visibleText would change.
bool needsVisibleEscapes(std::string_view text);

/// How visible escapes spell what they replace.
struct VisibleStyle {
    bool keepTabs = false;       ///< a tab stays as it is
    bool keepLineEnds = false;   ///< "\n" and "\r\n" stay as they are (texts of several lines by nature)
    bool namedControls = true;   ///< "\n", "\r", "\t" for those three; else "\u000a" and so on
};

/// Appends `text` to `out` with every unshown character (isUnshownCharacter)
/// written as a visible escape such as "\u001b" or "\u202e", and "\xff" for
/// a byte that is not part of well-formed UTF-8. A backslash is kept as it is.
void appendVisibleText(std::string& out, std::string_view text, VisibleStyle style);

/// The visible escape of the character `c` ("\u0301"): how a character
/// is spelled where it cannot be shown as itself.
std::string visibleEscape(char32_t c);

/// `text` with visible escapes, "\n", "\r" and "\t" named (a tab kept with
/// `keepTabs`).
std::string visibleText(std::string_view text, bool keepTabs = false);

/// visibleText of at most the first `limit` bytes, "…" added when more followed.
std::string visiblePrefix(std::string_view text, std::size_t limit);

}  // namespace visible
