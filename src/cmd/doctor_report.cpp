/*
 * Turns check results into lines for a person, records for a script and an exit status.
 * printCheckLine takes one result at a time, while printCheckRecords and doctorStatus take the
 * whole list. Both renderings get their words from statusWord, so changing a word there also
 * changes what scripts read.
 */
#include "cmd/doctor_report.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>

#include "cmd/context_output.h"
#include "quarl/visible.h"

namespace vesk::cmd {
namespace {

// The status words share one column, as wide as the longest ("warning", "skipped").
constexpr int kMarkWidth = 7;

const char* colourOf(CheckStatus status) {
    switch (status) {
        case CheckStatus::Ok: return "\x1b[32m";
        case CheckStatus::Warning: return "\x1b[33m";
        case CheckStatus::Failed: return "\x1b[31m";
        case CheckStatus::Skipped: return "\x1b[2m";
    }
    return "";
}

}  // namespace

const char* statusWord(CheckStatus status) {
    switch (status) {
        case CheckStatus::Ok: return "ok";
        case CheckStatus::Warning: return "warning";
        case CheckStatus::Failed: return "failed";
        case CheckStatus::Skipped: return "skipped";
    }
    return "";
}

void printCheckLine(std::ostream& out, const CheckResult& check, bool colour) {
    // Padded before the colour codes go around it, because their bytes would count towards the
    // width: "ok" gets five blanks.
    const std::string mark = fmt::format("{:<{}}", statusWord(check.status), kMarkWidth);
    if (colour) {
        fmt::print(out, "{}{}\x1b[0m ", colourOf(check.status), mark);
    } else {
        fmt::print(out, "{} ", mark);
    }
    fmt::print(out, "{}: {}\n", check.name, quarl::visible(check.fact));
    // Seven blanks and a space put "hint:" right under the check's name.
    if (!check.hint.empty()) fmt::print(out, "{:<{}} hint: {}\n", "", kMarkWidth, quarl::visible(check.hint));
    out.flush();
}

void printCheckRecords(std::ostream& out, std::ostream& err, const Terminal& term, const std::vector<CheckResult>& checks,
                       bool yaml) {
    std::vector<Row> rows;
    for (const auto& c : checks) {
        RowValue hint = c.hint.empty() ? RowValue{} : RowValue{c.hint};
        rows.push_back(Row{{"name", c.name}, {"status", std::string(statusWord(c.status))}, {"fact", c.fact},
                           {"hint", hint}});
    }
    printRows(out, err, term, rows, yaml ? "yaml" : "json", "name", {});
}

int doctorStatus(const std::vector<CheckResult>& checks) {
    // Warnings and skipped checks leave the status at 0.
    return std::ranges::any_of(checks, [](const CheckResult& c) { return c.status == CheckStatus::Failed; }) ? 1 : 0;
}

}  // namespace vesk::cmd
