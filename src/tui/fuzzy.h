#pragma once
// The list filter's matching: the filter's characters must appear in the
// item's text in order, case ignored; closer and earlier matches rank higher.

#include <optional>
#include <string_view>
#include <vector>

namespace tui {

/// How well `pattern` matches `text`, or nullopt when it does not; higher is better.
std::optional<int> FuzzyScore(std::u32string_view pattern, std::u32string_view text);

/// Indices of the `texts` that `pattern` matches, best first; equal scores keep
/// their order. An empty pattern matches everything in order.
std::vector<int> FuzzyRank(std::string_view pattern, const std::vector<std::string_view>& texts);

}  // namespace tui
