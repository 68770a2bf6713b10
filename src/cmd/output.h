#pragma once
// The opt-in output choices of the commands that print records: -o/--output
// (json, yaml, table, wide, name) and --jq. The default output, the one a
// command prints without them, stays the command's own.

#include <array>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/jq_filter.h"
#include "cmd/record_tables.h"
#include "quarl/error.h"

namespace vesk::cmd {

enum class OutputFormat { Json, Yaml, Table, Wide, Name };

/// The formats' names, in the order that errors, help and completion list them.
inline constexpr std::array<std::string_view, 5> kOutputFormats = {"json", "yaml", "table", "wide", "name"};

std::optional<OutputFormat> parseOutputFormat(std::string_view name);

/// The check of an --output value: nothing when it names a format, else why not.
std::optional<std::string> checkOutputFormat(const std::string& name);

/// The values as given on the command line.
struct OutputFlags {
    std::string format{};   ///< empty: not given
    std::string jq{};       ///< empty: not given
    bool yaml = false;      ///< -y, on the commands that have it
};

/// What a command prints: its format, and the compiled --jq expression.
struct OutputChoice {
    OutputFormat format = OutputFormat::Json;
    bool explicitJson = false;  ///< -o json was given (some commands' default is not JSON)
    std::optional<JqFilter> jq{};

    /// True when the command prints its own default rendering (JSON or YAML).
    bool usesDefault() const { return !jq && (format == OutputFormat::Json || format == OutputFormat::Yaml); }
};

/// Checks the flags against each other and compiles the jq expression. A
/// failure's text is the message for standard error: jq's own messages for
/// an expression that does not compile.
quarl::Result<OutputChoice> resolveOutput(const OutputFlags& flags);

/// Standard output as the tables see it.
struct Terminal {
    bool is_tty = false;
    int width = 0;       ///< columns; 0 when not a terminal
    bool color = false;  ///< a terminal, NO_COLOR unset or empty, TERM not "dumb"
};

/// Looks at file descriptor 1, its window size (else COLUMNS, else 80) and
/// the environment.
Terminal stdoutTerminal();

/// Prints `record` as `choice` asks when that is not the command's default:
/// a table, the wide table, names one a line, or the results of --jq. A
/// run-time jq error goes to `err` after the results before it. Returns the
/// exit status.
template <class Record>
int printView(std::ostream& out, std::ostream& err, const Record& record, OutputChoice& choice,
              const Terminal& term, std::chrono::sys_seconds now);

/// The current time, whole seconds.
std::chrono::sys_seconds nowSeconds();

// ---- implementation ----

void writeNames(std::ostream& out, const std::vector<std::string_view>& names, bool visible);
int writeJqResults(std::ostream& out, std::ostream& err, const quarl::Status& status, const std::string& results);

template <class Record>
int printView(std::ostream& out, std::ostream& err, const Record& record, OutputChoice& choice,
              const Terminal& term, std::chrono::sys_seconds now) {
    if (choice.jq) {
        std::string results;
        auto st = choice.jq->run(record, results, term.is_tty);
        return writeJqResults(out, err, st, results);
    }
    if (choice.format == OutputFormat::Name) {
        writeNames(out, recordNames(record), term.is_tty);
        return 0;
    }
    const Table table = recordTable(record, choice.format == OutputFormat::Wide, now);
    table.render(TableLook{.width = term.width, .color = term.color}, out);
    return 0;
}

}  // namespace vesk::cmd
