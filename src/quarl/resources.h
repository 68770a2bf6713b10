#pragma once
// The generic resource requests: read, create, replace and delete the head
// node's configuration objects under BaseURL + "/v1/".

#include <string>

#include "quarl/error.h"
#include "quarl/server.h"

namespace quarl {

/// GET BaseURL/v1/<type>[/<name>] with "Accept: application/json"; the whole body.
Result<std::string> GetResource(const Server& server, const std::string& resourceType,
                                const std::string& resourceName);

/// GET BaseURL/v1/<type>[/<name>]?<param>=<value>; the whole body.
Result<std::string> GetResourceWithParam(const Server& server, const std::string& resourceType,
                                         const std::string& resourceName, const std::string& paramName,
                                         const std::string& paramValue);

/// PUT BaseURL/v1/<type>[?force=true] with the JSON body `value`.
Status UpdateResource(const Server& server, const std::string& resourceType, const std::string& value,
                      bool force);

/// POST BaseURL/v1/<type> with the JSON body `value`.
Status AddResource(const Server& server, const std::string& resourceType, const std::string& value);

/// DELETE BaseURL/v1/<type>/<name> (the name is always in the path, even empty).
Status RemoveResource(const Server& server, const std::string& resourceType, const std::string& resourceName);

}  // namespace quarl
