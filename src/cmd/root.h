#pragma once
// The command layer's state and the root command `vesk`.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cmd/command.h"
#include "quarl/error.h"
#include "quarl/server.h"

namespace vesk::cmd {

/// The current account as the account database records it.
struct Account {
    std::string Uid;
    std::string Gid;
    std::string Username;
    std::string Name;
    std::string HomeDir;
};

// State of the command layer, held for the life of the process.
extern std::string addrFlag;      ///< the --address value after parsing
extern std::string quarlAddress;  ///< the server's host, without port
extern std::string quarlPort;     ///< the server's port (plain HTTP only)
extern Account usr;               ///< looked up at start-up
extern quarl::Server server;      ///< filled by setBaseAddress
extern std::string version;       ///< the version text shown by --version
extern std::string requestTimeoutFlag;  ///< opt-in request time limit ("0": none)
extern bool debugFlag;                  ///< opt-in request trace on standard error

/// Reads a duration such as "30s", "1.5m", "500ms", "2h" or "0" as milliseconds.
std::optional<long> parseDurationMs(const std::string& text);

/// Looks up the account of the real user id in the account database.
quarl::Result<Account> currentAccount();

/// Decides the server's host, port, scheme and certificate files from
/// --address, QUARL_ADDRESS, QUARL_PORT and the client file's place, and fills
/// `server`. In plain HTTP mode it writes a warning line to `out`.
void setBaseAddress(std::ostream& out);

/// The whole command tree, built once.
Tree& rootCmd();

/// Runs the command line (without the program name); returns the exit status.
int Execute(const std::string& buildVersion, const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err);

}  // namespace vesk::cmd
