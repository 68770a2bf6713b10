/*
 * Turns a timestamp into a short age: ageOf parses the text, unixSeconds reduces it to UTC epoch
 * seconds, and formatAge renders the difference from the caller's `now`.
 */
#include "quarl/age.h"

#include <fmt/format.h>

#include "quarl/codec_time.h"

namespace quarl {

std::string formatAge(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    constexpr std::int64_t kYear = 365 * 86400;
    if (seconds >= kYear) return fmt::format("{}y", seconds / kYear);
    struct Unit {
        std::int64_t size;
        char name;
    };
    static constexpr Unit units[] = {{86400, 'd'}, {3600, 'h'}, {60, 'm'}, {1, 's'}};
    // Stops before the last unit because the body reads units[i + 1]. For 93784 seconds, major is
    // 1 and minor is 7384 / 3600 = 2, giving "1d2h"; the remaining 184 seconds are dropped, not
    // rounded.
    for (std::size_t i = 0; i + 1 < std::size(units); ++i) {
        if (seconds < units[i].size) continue;
        const std::int64_t major = seconds / units[i].size;
        const std::int64_t minor = seconds % units[i].size / units[i + 1].size;
        if (minor == 0) return fmt::format("{}{}", major, units[i].name);
        return fmt::format("{}{}{}{}", major, units[i].name, minor, units[i + 1].name);
    }
    return fmt::format("{}s", seconds);
}

std::int64_t unixSeconds(const Time& t) {
    using namespace std::chrono;
    const sys_days day{year{static_cast<int>(t.year)} / month{static_cast<unsigned>(t.month)} /
                       std::chrono::day{static_cast<unsigned>(t.day)}};
    // The offset is east of UTC, so it is subtracted: 01:00 at offset 3600 is 00:00 UTC.
    return day.time_since_epoch().count() * 86400 + t.hour * 3600 + t.minute * 60 + t.second - t.offset;
}

std::optional<std::string> ageOf(std::string_view rfc3339, std::chrono::sys_seconds now) {
    auto t = parseRfc3339(rfc3339);
    if (!t) return std::nullopt;
    return formatAge(now.time_since_epoch().count() - unixSeconds(*t));
}

}  // namespace quarl
