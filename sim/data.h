#pragma once
// The head node's stored objects, and the data it starts with.

#include <cstdint>
#include <string>
#include <string_view>

#include "collection.h"

namespace sim {

struct Data {
    Collection envs{envKind};
    Collection profiles{profileKind};
    Collection images{imageKind};
    Collection nodes{nodeKind};

    /// The collection named "envs", "profiles", "images" or "nodes", or null.
    Collection* byName(std::string_view plural);
};

/// The sample objects (with `seed`), then `envs` synthetic environments and
/// `nodes` synthetic nodes.
Data startupData(bool seed, std::int64_t envs, std::int64_t nodes);

/// What a new node is made from.
struct NodeSpec {
    std::string name, pool, launchTime;
    std::string cpus = "0", maxMemory = "0";  ///< raw JSON numbers
    std::uint64_t serial = 0;                 ///< makes the ids and addresses distinct
};

/// The node's detailed-information JSON.
std::string nodeJson(const NodeSpec& spec);

/// The current time as RFC 3339 in UTC, whole seconds.
std::string nowRfc3339();

}  // namespace sim
