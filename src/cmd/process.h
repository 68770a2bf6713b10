#pragma once
// The process a run belongs to: its standard streams, its environment and
// what its descriptors are. Built once from the real process by the
// program's entry (cmd/program.cpp), and from plain values by tests; no
// other code looks at the real descriptors or the environment.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/environment.h"

namespace vesk::cmd {

struct Process {
    std::istream& in;   ///< standard input: answers to questions
    std::ostream& out;  ///< standard output
    std::ostream& err;  ///< standard error
    Environment environment{};
    bool inIsTerminal = false;
    bool outIsTerminal = false;
    bool errIsTerminal = false;
    int width = 0;        ///< columns of the terminal on standard output; 0 when it is not one
    bool colour = false;  ///< standard output may carry colour: a terminal, TERM not "dumb", NO_COLOR unset or empty
    /// Where request traces go; null when tracing is off. Set by dispatch
    /// from --debug and VESK_DEBUG.
    std::ostream* trace = nullptr;

    /// The value of the environment variable `name`; nullopt when it is not set.
    std::optional<std::string> env(std::string_view name) const;
};

}  // namespace vesk::cmd
