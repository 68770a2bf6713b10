#pragma once
// A record as the detail view shows it: the YAML that -y prints, with each
// duration the server gives in nanoseconds also written as a person reads it.

#include <string>
#include <string_view>

namespace ui {

/// `yaml` with "  # 1h16m41s" after every value of a duration key (a key
/// the records use for nanosecond spans, such as LaunchTime) that is a
/// whole number; other lines are kept as they are.
std::string WithReadableDurations(std::string_view yaml);

/// The index of the first line at or after `from` (wrapping past the end) that
/// holds `text`, case ignored for ASCII letters; -1 when none does.
int FindLine(std::string_view lines, std::string_view text, int from);

}  // namespace ui
