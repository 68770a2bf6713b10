#pragma once
// Runs an external program (scp) from the search path without a shell.

#include <string>
#include <vector>

namespace vesk::cmd {

/// What a finished program left behind: its standard output and standard
/// error together, in the order written, and whether it succeeded. The text
/// is printed in failure messages, and quotes what the remote side said: its
/// control characters are shown as escapes, its line ends kept.
struct ProgramRun {
    bool ok = false;  ///< started and ended with status 0
    std::string output;
};

/// Runs `program` (looked up in PATH) with `args`, standard input from
/// /dev/null, and waits for it. A start failure gives ok false and no output.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args);

/// runProgram("scp", args).
ProgramRun runScp(const std::vector<std::string>& args);

}  // namespace vesk::cmd
