/*
 * Formats a time in the local zone with its UTC offset, or with Z when that offset is zero
 * minutes.
 */
#include "cmd/time_stamp.h"

#include <fmt/format.h>

#include <cstdlib>

namespace vesk::cmd {

std::string rfc3339Seconds(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    std::string text = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", tm.tm_year + 1900, tm.tm_mon + 1,
                                   tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    long offsetMinutes = tm.tm_gmtoff / 60;
    if (offsetMinutes == 0) return text + "Z";
    // The sign is split off first: -12600 seconds is -210 minutes, written as -03:30.
    long magnitude = std::labs(offsetMinutes);
    return text + fmt::format("{}{:02d}:{:02d}", offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

}  // namespace vesk::cmd
