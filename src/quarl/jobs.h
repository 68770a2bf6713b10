#pragma once
// Server jobs (start, poll, wait) and tarball downloads.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "quarl/error.h"
#include "quarl/server.h"

namespace quarl {

/// POST BaseURL/v1/<type> and return the started job's id from the JobTicket answer.
Result<std::string> AddResourceWithTaskID(const Server& server, const std::string& resourceType,
                                          const std::string& value);

/// GET BaseURL/v1/veltro/task/<id>: the answer's status. On error the status is 400.
std::pair<long, Status> GetTaskStatus(const Server& server, const std::string& jobID);

/// Polls the job once a second until 200 (success), 400, 404 or five failed
/// polls; writes "Waiting for job ID %s\n" to `out` before every poll.
Status WaitForTaskID(const Server& server, const std::string& jobID, std::ostream& out);

/// Told as a download's body arrives: the bytes received so far and the size
/// the server announced, if it named one.
using DownloadProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

/// Saves BaseURL/v1/veltro/download/<name> as <name>.tgz in the current
/// directory, telling `progress` (when set) after every piece written.
Status Download(const Server& server, const std::string& fileName, const DownloadProgress& progress = {});

}  // namespace quarl
