#pragma once
// Text from the server made safe to show on a terminal: nothing in it can
// move the cursor, change colours, set the title or start a new line.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarl {

/// True when `text` holds a byte that visibleText would change.
bool needsVisibleEscapes(std::string_view text);

/// `text` with every control character shown as an escape: "\n", "\r" and
/// "\t" for those three (unless `keepTabs`, which leaves tabs alone), "\u001b"
/// for the other C0 controls, DEL and the C1 controls U+0080 to U+009F, and
/// "\xff" for a byte that is not part of well-formed UTF-8. A backslash is
/// kept as it is.
std::string visibleText(std::string_view text, bool keepTabs = false);

/// visibleText of at most the first `limit` bytes, "…" added when more followed.
std::string visiblePrefix(std::string_view text, std::size_t limit);

}  // namespace quarl
