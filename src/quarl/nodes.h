#pragma once
// The node requests under BaseURL + "/v1/veltro/vms" and "/v1/veltro/vm".

#include <string>

#include "quarl/error.h"
#include "quarl/records.h"
#include "quarl/server.h"

namespace quarl {

/// The node list; nullopt when the answer had no "Vms" or null.
Result<List<NodeSimpleInfo>> GetNodes(const Server& server);
Result<NodeDetailedInfo> GetDetailedNodeInfo(const Server& server, const std::string& nodeName);
Status NewNode(const Server& server, const NewVM& vm);
Status RemoveNode(const Server& server, const std::string& nodeName);

}  // namespace quarl
