#pragma once
// Ages as a person reads them in a table: "3d4h", "5m12s", "42s", "2y".

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarl/codec_schema.h"

namespace quarl {

/// The two largest units of a span of seconds, the second left out when it
/// is zero: "3d4h", "3d", "4h5m", "5m12s", "42s"; from a year on, whole years
/// alone ("2y"), since days beside them say little. A negative span (a time
/// ahead of the local clock) is "0s".
std::string formatAge(std::int64_t seconds);

/// Seconds since 1970-01-01T00:00:00Z of a time.
std::int64_t unixSeconds(const Time& t);

/// The age at `now` of an RFC 3339 time given as text; nullopt when the text
/// is not one.
std::optional<std::string> ageOf(std::string_view rfc3339, std::chrono::sys_seconds now);

}  // namespace quarl
