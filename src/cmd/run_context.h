#pragma once
// What one run of the program shares: built once by dispatch and handed to
// every pre-run step and action.

#include <iosfwd>
#include <string>
#include <vector>

#include "cmd/process.h"
#include "quarl/server.h"

namespace vesk::cmd {

struct Tree;

/// The current account as the account database records it.
struct Account {
    std::string Uid;
    std::string Gid;
    std::string Username;
    std::string Name;
    std::string HomeDir;
};

/// The options every command accepts. The initial values are the defaults.
struct GlobalOptions {
    std::string address = "localhost:5000";  ///< --address, as typed
    std::string context;                     ///< --context NAME (empty: not given)
    std::string requestTimeout = "0";        ///< --request-timeout ("0": no limit)
    bool debug = false;                      ///< --debug: trace requests on standard error
};

struct RunContext {
    /// The process's streams and facts: its environment, which of its
    /// descriptors are terminals, the width, colour and the trace.
    const Process& process;
    std::ostream& out;  ///< process.out: results, and every message of an action
    std::ostream& err;  ///< process.err: parser errors and the request trace
    const Tree& tree;   ///< the command table the line was matched against
    const Account& account;
    GlobalOptions global;
    /// The head node to talk to; filled by setBaseAddress before the action
    /// of a command that needs the server, empty otherwise.
    quarl::Server server{};
    std::vector<std::string> args{};  ///< positional words left on the line
};

}  // namespace vesk::cmd
