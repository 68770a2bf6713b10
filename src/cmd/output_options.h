#pragma once
// The -o/--output and --jq options of the commands that print records, and
// the printing that follows them. A command's options struct carries two
// text members, `output` and `jq`; its action calls chooseOutput before any
// request and printChosen with the decoded record.

#include <string>
#include <utility>
#include <vector>

#include "cmd/command.h"
#include "cmd/output.h"

namespace vesk::cmd {

/// `fields` followed by --output (-o) and --jq.
template <class Opts>
std::vector<Field<Opts>> withOutputOptions(std::vector<Field<Opts>> fields) {
    std::vector<std::string> formats(kOutputFormats.begin(), kOutputFormats.end());
    fields.push_back(text("output", 'o', &Opts::output, "Output format: json, yaml, table, wide, name or name0")
                         .checked(checkOutputFormat)
                         .offers(std::move(formats)));
    fields.push_back(text("jq", 0, &Opts::jq, "Filter the JSON output with a jq expression; strings print raw"));
    return fields;
}

/// Resolves the output options; on a failure prints why on standard error
/// and gives nothing (the run then ends with status 1).
std::optional<OutputChoice> chooseOutput(RunContext& ctx, const OutputFlags& flags);

/// Prints `record` as chosen: the command's own rendering `printDefault`
/// (called with true for YAML) for json and yaml, else the view. Returns the
/// exit status.
template <class Record, class Default>
int printChosen(RunContext& ctx, const Record& record, OutputChoice& choice, Default&& printDefault) {
    if (choice.usesDefault()) {
        printDefault(choice.format == OutputFormat::Yaml);
        return 0;
    }
    return printView(ctx.out, ctx.err, record, choice, stdoutTerminal(ctx.process), nowSeconds());
}

}  // namespace vesk::cmd
