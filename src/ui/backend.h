#pragma once
// The head-node calls that the screens make. The screens reach the server
// through this table so that tests can answer in its place.

#include <functional>
#include <memory>
#include <string>

#include "quarl/error.h"
#include "quarl/records.h"
#include "quarl/server.h"

namespace ui {

struct Backend {
    std::function<quarl::Result<quarl::List<quarl::NodeSimpleInfo>>(const quarl::Server&)> GetNodes;
    std::function<quarl::Result<std::string>(const quarl::Server&, const std::string& type, const std::string& name)>
        GetResource;
    std::function<quarl::Status(const quarl::Server&, const quarl::NewVM&)> NewNode;
    std::function<quarl::Status(const quarl::Server&, const std::string& nodeName)> RemoveNode;
    std::function<quarl::Result<quarl::NodeDetailedInfo>(const quarl::Server&, const std::string& nodeName)>
        GetDetailedNodeInfo;
};

using BackendPtr = std::shared_ptr<const Backend>;

/// The client library's requests to the head node.
BackendPtr ServerBackend();

}  // namespace ui
