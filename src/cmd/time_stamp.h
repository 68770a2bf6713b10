#pragma once
// Local time stamps for file names.

#include <ctime>
#include <string>

namespace vesk::cmd {

/// The local time of `t` as RFC 3339 at whole seconds: "2024-05-01T13:04:05Z"
/// when the zone's offset is zero, else "2024-05-01T14:04:05+01:00".
std::string rfc3339Seconds(std::time_t t);

}  // namespace vesk::cmd
