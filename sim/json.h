#pragma once
// Small JSON helpers over simdjson's on-demand reader. Objects are kept as the
// raw text they arrived in; these helpers split that text into members or
// elements (each again as raw text) and read single scalars.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim::json {

/// Top-level members of an object: unescaped key and the value's raw text.
using Members = std::vector<std::pair<std::string, std::string>>;

std::expected<Members, std::string> members(std::string_view text);

/// Raw text of every element of a top-level array.
std::expected<std::vector<std::string>, std::string> elements(std::string_view text);

std::expected<std::string, std::string> asText(std::string_view raw);
std::expected<std::int64_t, std::string> asInt(std::string_view raw);
std::expected<bool, std::string> asBool(std::string_view raw);

/// The raw value of `key`, or null when the object lacks it.
const std::string* find(const Members& m, std::string_view key);

/// `s` as a JSON string literal. Bytes that are not valid UTF-8 are written as
/// \u00XX, so any input yields valid JSON.
std::string quote(std::string_view s);

/// `{"error":MESSAGE}`
std::string errorBody(std::string_view message);

}  // namespace sim::json
