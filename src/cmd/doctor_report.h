#pragma once
// The outcome of one check of `vesk doctor`, and its two renderings: a line
// (and a hint) for a person, records for a monitoring script.

#include <ostream>
#include <string>
#include <vector>

#include "cmd/output.h"

namespace vesk::cmd {

enum class CheckStatus { Ok, Warning, Failed, Skipped };

/// "ok", "warning", "failed", "skipped".
const char* statusWord(CheckStatus status);

struct CheckResult {
    std::string name;  ///< "address", "certificate files", ...
    CheckStatus status = CheckStatus::Ok;
    std::string fact;  ///< what was found (may hold text from a certificate or the server)
    std::string hint{};  ///< the next step; empty when there is none
};

/// One check for a person: the status word (coloured with `colour`), the
/// check's name and the fact on one line, and the hint on its own line
/// below. Fact and hint go through the terminal escaper.
void printCheckLine(std::ostream& out, const CheckResult& check, bool colour);

/// The checks as records (name, status, fact, hint; a missing hint is
/// null), in JSON or YAML.
void printCheckRecords(std::ostream& out, std::ostream& err, const Terminal& term, const std::vector<CheckResult>& checks,
                       bool yaml);

/// The status of a whole run: 1 when a check failed, else 0.
int doctorStatus(const std::vector<CheckResult>& checks);

}  // namespace vesk::cmd
