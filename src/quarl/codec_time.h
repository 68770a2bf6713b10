#pragma once
// Text forms of times and durations: RFC 3339 for JSON and YAML, the YAML
// timestamp forms on input, and the plain forms of the "%v" rendering.

#include <optional>
#include <string>
#include <string_view>

#include "quarl/codec_schema.h"
#include "quarl/error.h"

namespace quarl {

/// Parses an RFC 3339 date-time ("2024-05-06T07:08:09.5+02:00"); nullopt when
/// the text is not one or names a date or time that does not exist.
std::optional<Time> parseRfc3339(std::string_view text);

/// Parses a YAML timestamp: a date alone, or a date and time separated by "T",
/// "t" or blanks, with an optional fraction and an optional "Z" or offset
/// (a missing zone means UTC).
std::optional<Time> parseYamlTimestamp(std::string_view text);

/// True when a plain YAML scalar of this text would be taken for a timestamp.
bool looksLikeYamlTimestamp(std::string_view text);

/// Appends the RFC 3339 form: fraction only when non-zero, trailing zeros
/// dropped, "Z" for a zero offset. Fails for a year outside 0 to 9999.
Status appendRfc3339(std::string& out, const Time& time);

/// "2006-01-02 15:04:05.5 +0000 UTC", the plain form of a time.
std::string plainTime(const Time& time);

/// "1h2m3.5s", "250ms", "0s": the plain form of a duration.
std::string plainDuration(Duration duration);

}  // namespace quarl
