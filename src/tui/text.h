#pragma once
// Text measured as the terminal shows it: UTF-8 decoded into code points,
// widths in cells, ANSI escape sequences counted as zero cells.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tui {

/// Decodes the code point at `pos`, advancing `pos`; invalid bytes give U+FFFD.
char32_t DecodeRune(std::string_view s, std::size_t& pos);

/// Appends `r` to `out` as UTF-8.
void AppendRune(std::string& out, char32_t r);

std::u32string ToRunes(std::string_view s);
std::string FromRunes(std::u32string_view runes);

/// Cells that `r` takes: 0 for controls and combining marks, 2 for wide ones.
int RuneWidth(char32_t r);

/// Length of the escape sequence starting at `pos` (which holds ESC), or 0.
std::size_t EscapeLength(std::string_view s, std::size_t pos);

/// Width in cells of the widest line of `s`, escape sequences ignored.
int Width(std::string_view s);

/// Number of lines: line ends plus one.
int Height(std::string_view s);

/// `s` split at "\n" (an empty text gives one empty line).
std::vector<std::string> SplitLines(std::string_view s);

/// `lines` joined with "\n".
std::string JoinLines(const std::vector<std::string>& lines);

/// `s` cut to at most `cells` cells, `tail` (such as "…") put in place of the
/// cut part; escape sequences are kept, and a reset is added after a cut.
std::string Truncate(std::string_view s, int cells, std::string_view tail = "");

/// `s` followed by spaces up to `cells` cells.
std::string PadRight(std::string_view s, int cells);

/// `s` made safe to show, by the one rule the command line follows too
/// (visible::visibleText): control characters (C0, DEL, C1), the marks that
/// reorder or hide text (bidirectional controls, zero-width characters, the
/// BOM) and bytes that are not UTF-8 become visible escapes ("\u001b", "\n",
/// "\u202e", "\xff"), so text from outside is shown as it is and never acted
/// on by the terminal.
std::string Printable(std::string_view s);

/// True when Printable(s) would show `s` unchanged.
bool IsPrintable(std::string_view s);

/// `s` with every escape sequence removed.
std::string StripEscapes(std::string_view s);

}  // namespace tui
