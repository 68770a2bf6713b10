#pragma once
// The raw request target, split and decoded here rather than by the HTTP
// library, so that "/v1/env/a%2Fb" names the object "a/b" and "/v1/env/.."
// names "..".

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

struct Target {
    std::string path;                   ///< raw, without the query
    std::vector<std::string> segments;  ///< path split at "/", each percent-decoded
    std::vector<std::pair<std::string, std::string>> query;  ///< decoded, "+" read as a blank

    /// The first value of query parameter `name`.
    std::optional<std::string> param(std::string_view name) const;
};

/// Splits a raw origin-form target ("/a/b?x=1"). Fails on a target that does not
/// start with "/" and on a malformed percent escape.
std::expected<Target, std::string> parseTarget(std::string_view raw);

/// Decodes %XX escapes (and "+" as a blank when `plusIsBlank`).
std::expected<std::string, std::string> percentDecode(std::string_view s, bool plusIsBlank);

}  // namespace sim
