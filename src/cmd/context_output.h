#pragma once
// The output of the `vesk context` commands: rows of named values, shown as
// a table by default and as JSON, YAML or names on request.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "cmd/table.h"

namespace vesk::cmd {

/// A value of a row: nothing (null), a switch, a number or a text.
using RowValue = std::variant<std::monostate, bool, std::int64_t, std::string>;

struct RowField {
    std::string key;     ///< the JSON and YAML key
    RowValue value;
    std::string cell{};  ///< the table's text; empty: the value as text
    Tone tone = Tone::Plain;
    bool inTable = true;
};

using Row = std::vector<RowField>;

/// The formats of -o: "table" (the default), "json", "yaml", "name".
inline constexpr const char* kContextFormats[] = {"table", "json", "yaml", "name"};

std::optional<std::string> checkContextFormat(const std::string& format);

struct Terminal;

/// Prints `rows` in `format` on `out`, standard output being `term`: the
/// table has `headers`, one for each field shown in it; "name" prints the
/// field `nameKey` of each row, one a line. Returns the status: 1 when a
/// name cannot be listed (`err` says why).
int printRows(std::ostream& out, std::ostream& err, const Terminal& term, const std::vector<Row>& rows,
              const std::string& format, const std::string& nameKey, std::initializer_list<std::string_view> headers);

}  // namespace vesk::cmd
