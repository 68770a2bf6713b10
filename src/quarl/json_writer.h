#pragma once
// The JSON writer's text layer: string escaping and layout.

#include <string>
#include <string_view>

namespace quarl {

/// Appends `text` as a JSON string: the standard escapes, "<", ">" and "&" as
/// \u003c, \u003e and \u0026 (unless `escapeHtml` is false), U+2028 and
/// U+2029 escaped, and every byte that is not part of well-formed UTF-8 as \ufffd.
void appendJsonString(std::string& out, std::string_view text, bool escapeHtml = true);

/// `text` in double quotes with control characters and bad UTF-8 escaped, for error texts.
std::string quoted(std::string_view text);

/// `quoted(key)` and ": ", the start of an error about one key; empty for no key.
std::string keyed(std::string_view key);

}  // namespace quarl
