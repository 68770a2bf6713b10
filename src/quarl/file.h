#pragma once
#include <string>

#include "quarl/error.h"

namespace quarl {

/// Reads a whole file. The error names the path and the system's reason,
/// for example "open /x/client.pem: No such file or directory".
Result<std::string> readWholeFile(const std::string& path);

}  // namespace quarl
