#pragma once
// The root command `vesk`, the options every command shares, and the
// resolution of the server's address.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cmd/command.h"
#include "cmd/context_settings.h"
#include "cmd/environment.h"
#include "cmd/process.h"
#include "quarl/error.h"
#include "quarl/server.h"

namespace vesk::cmd {

/// The version shown when the build names none.
inline constexpr const char* kUnsetVersion = "(unset)";

/// Reads a duration such as "30s", "1.5m", "500ms", "2h" or "0" as milliseconds.
std::optional<long> parseDurationMs(const std::string& text);

/// Looks up the account of the real user id in the account database.
quarl::Result<Account> currentAccount();

/// Decides the server's host, port, scheme and certificate files from the
/// --address value `addrFlag`, QUARL_ADDRESS and QUARL_PORT in `env`, and the
/// place of the client file under the account's home directory. In plain
/// HTTP mode it writes a warning line to `out`.
quarl::Server setBaseAddress(const std::string& addrFlag, const Account& usr, const Environment& env,
                             std::ostream& out);

/// setBaseAddress with where its address came from.
ResolvedServer resolveBaseAddress(const std::string& addrFlag, const Account& usr, const Environment& env,
                                  std::ostream& out);

/// resolveServer with where each part of the result came from, for a
/// command that reports it.
quarl::Result<ResolvedServer> resolveServerWithOrigin(const GlobalOptions& global, const Account& usr,
                                                      const Process& process, std::ostream& out,
                                                      bool addressOnly = false);

/// The selected context's settings, or setBaseAddress when no context is in
/// use; then the opt-in request settings (time limit, the process's trace).
/// Fails, before any request, on an unknown or incomplete context.
/// `addressOnly`: the command needs the head node's address, not its
/// certificate files.
quarl::Result<quarl::Server> resolveServer(const GlobalOptions& global, const Account& usr, const Process& process,
                                           std::ostream& out, bool addressOnly = false);

/// The whole command table with the given version text (empty: "(unset)").
Tree rootCmd(const std::string& version = VESK_VERSION);

/// Runs the command line (without the program name) for `account` in
/// `process`; returns the exit status.
int Execute(const std::string& buildVersion, const std::vector<std::string>& args, const Process& process,
            const Account& account = {});

}  // namespace vesk::cmd
