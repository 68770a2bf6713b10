#pragma once
// Text from outside (a server, a paste) shown without letting it drive the
// terminal.

#include <string>
#include <string_view>

namespace tui {

/// `text` with its control characters (C0, DEL and C1) as visible escapes
/// such as \x1b, \n and \t; everything else is kept.
std::string Printable(std::string_view text);

/// True when `text` holds a character that Printable would escape.
bool HasControls(std::string_view text);

}  // namespace tui
