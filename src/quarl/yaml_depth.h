#pragma once
// A quick look at how deeply a YAML document nests, taken before the YAML
// library sees it: that library holds every token of an open flow collection
// in memory before it checks the depth itself.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quarl::yaml {

/// The byte offset at which the document first opens more than `limit`
/// levels of block and flow collections together, or nothing when it stays
/// within. Errs on the deep side: it counts a flow bracket outside quoted
/// scalars, comments and block scalars, every "- " and "? " entry on a line,
/// and every deeper indentation, whether or not it opens a collection.
std::optional<std::size_t> tooDeepAt(std::string_view text, std::size_t limit);

}  // namespace quarl::yaml
