#pragma once
// The opt-in output choices of the commands that print records: -o/--output
// (json, yaml, table, wide, name, name0) and --jq. The default output, the one a
// command prints without them, stays the command's own.

#include <array>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/jq_filter.h"
#include "cmd/process.h"
#include "cmd/record_tables.h"
#include "quarl/error.h"

namespace vesk::cmd {

/// Name0 is Name with each name ended by NUL instead of a line end (for xargs -0).
enum class OutputFormat { Json, Yaml, Table, Wide, Name, Name0 };

/// The formats' names, in the order that errors, help and completion list them.
inline constexpr std::array<std::string_view, 6> kOutputFormats = {"json", "yaml", "table", "wide", "name", "name0"};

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

/// Standard output of `process` as the tables see it.
Terminal stdoutTerminal(const Process& process);

/// Prints `record` as `choice` asks when that is not the command's default:
/// a table, the wide table, names one a line (or NUL-ended), or the results
/// of --jq as they come. A run-time jq error or halt_error's message goes to
/// `err` after the results before it. Returns the exit status.
template <class Record>
int printView(std::ostream& out, std::ostream& err, const Record& record, OutputChoice& choice,
              const Terminal& term, std::chrono::sys_seconds now);

/// The current time, whole seconds.
std::chrono::sys_seconds nowSeconds();

// ---- implementation ----

/// Writes the names one a line, or each ended by NUL with `nulEnded`. A name
/// that a reader would split (one holding a control character, or NUL for
/// `nulEnded`) is refused: nothing is written, `err` says which, and the
/// status is 1. On a terminal (`visible`) the names show visible escapes.
int writeNames(std::ostream& out, std::ostream& err, const std::vector<std::string_view>& names, bool visible,
               bool nulEnded);
int reportJqEnd(std::ostream& out, std::ostream& err, const JqEnd& end);

template <class Record>
int printView(std::ostream& out, std::ostream& err, const Record& record, OutputChoice& choice,
              const Terminal& term, std::chrono::sys_seconds now) {
    if (choice.jq) return reportJqEnd(out, err, choice.jq->run(record, out, term.is_tty));
    if (choice.format == OutputFormat::Name || choice.format == OutputFormat::Name0)
        return writeNames(out, err, recordNames(record), term.is_tty, choice.format == OutputFormat::Name0);
    const Table table = recordTable(record, choice.format == OutputFormat::Wide, now);
    table.render(TableLook{.width = term.width, .color = term.color}, out);
    return 0;
}

}  // namespace vesk::cmd
