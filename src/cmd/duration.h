#pragma once
// Durations as written on the command line: "0", or numbers each followed by
// a unit, such as 500ms, 30s, 1.5m or 2h30m.

#include <expected>
#include <string>
#include <string_view>

namespace vesk::cmd {

/// The longest duration accepted: a year, in milliseconds.
inline constexpr long kMaxDurationMs = 365L * 24 * 3600 * 1000;

/// Parses `text` strictly into milliseconds: "0" alone, or one or more
/// parts of digits (with an optional fraction) and a unit, ms, s, m or h.
/// No sign, blank or other unit is taken. A duration that is not zero but
/// shorter than a millisecond counts as one. Anything else, or a duration
/// longer than kMaxDurationMs, gives the reason.
std::expected<long, std::string> parseDuration(std::string_view text);

}  // namespace vesk::cmd
