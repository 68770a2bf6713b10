/*
 * Builds the vesk command tree and works out which head node a command talks to, and as whom.
 * Execute builds the tree and hands it to dispatch with the arguments, process and account. The
 * server comes either from a selected context or, without one, from defaults, environment
 * variables and the address option, in rising priority. The origin of the host and port is kept
 * beside the server, so that a caller can tell where each value came from. The request timeout and
 * trace are set last, whichever way the server was found.
 */
#include "cmd/root.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <ostream>

#include "cmd/complete_names.h"
#include "cmd/context_settings.h"
#include "cmd/duration.h"
#include "cmd/environment.h"
#include "cmd/groups.h"
#include "cmd/tui_action.h"

namespace vesk::cmd {

namespace {

// Always gives at least one piece, so callers may read pieces[0] unchecked. "node1:7000" gives
// "node1" and "7000"; an empty text gives one empty piece.
std::vector<std::string> splitAll(const std::string& s, char sep) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        // Without a further separator `at` is npos, and substr cuts the oversized length down to
        // the end of the text.
        pieces.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return pieces;
        start = at + 1;
    }
}

}  // namespace

// Drops the error text of parseDuration, for callers that only need to know whether there is a
// value.
std::optional<long> parseDurationMs(const std::string& text) {
    auto ms = parseDuration(text);
    if (!ms) return std::nullopt;
    return *ms;
}

quarl::Result<Account> currentAccount() {
    uid_t uid = ::getuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit, hence the fallback size. Either size is only
    // a first guess: the loop below doubles the buffer as long as the lookup answers ERANGE.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw, *found = nullptr;
    int rc;
    while ((rc = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found)) == ERANGE) buf.resize(buf.size() * 2);
    // getpwuid_r returns its error number directly, so rc is used here and not errno. A lookup
    // that works but finds no entry returns 0 and leaves `found` null, which is the separate case
    // below.
    if (rc != 0) return quarl::fail("user: lookup userid " + std::to_string(uid) + ": " + std::strerror(rc));
    if (!found) return quarl::fail("user: unknown userid " + std::to_string(uid));
    // The strings in pw point into buf, so the Account has to be built before buf goes away.
    return Account{std::to_string(pw.pw_uid), std::to_string(pw.pw_gid), pw.pw_name,
                   pw.pw_gecos ? pw.pw_gecos : "", pw.pw_dir};
}

// Host and port are settled separately, each by the last source that gives it. With
// QUARL_PORT=6000 and the option "node1", the host is node1 from the option and the port stays
// 6000 from the environment; "node1:7000" replaces both.
ServerOrigin baseAddressOrigin(const std::string& addrFlag, const Account& usr, const Environment& env) {
    ServerOrigin origin{.host = {"localhost", "default"}, .port = {"5000", "default"}};
    if (auto a = envValue(env, "QUARL_ADDRESS"); !a.empty()) origin.host = {a, "environment"};
    if (auto p = envValue(env, "QUARL_PORT"); !p.empty()) origin.port = {p, "environment"};
    // The option's default text counts as not given, even when typed.
    if (!addrFlag.empty() && addrFlag != GlobalOptions{}.address) {
        auto pieces = splitAll(addrFlag, ':');
        origin.host = {pieces[0], "option"};
        if (pieces.size() >= 2) origin.port = {pieces[1], "option"};
    }
    origin.searched = {usr.HomeDir + "/.vesk", "/etc/ssl/certs"};
    return origin;
}

quarl::Server setBaseAddress(const std::string& addrFlag, const Account& usr, const Environment& env,
                             std::ostream& out) {
    return resolveBaseAddress(addrFlag, usr, env, out).server;
}

ResolvedServer resolveBaseAddress(const std::string& addrFlag, const Account& usr, const Environment& env,
                                  std::ostream& out) {
    ServerOrigin origin = baseAddressOrigin(addrFlag, usr, env);
    quarl::Server server;
    server.PemPath = usr.HomeDir + "/.vesk/BrenmoorClient.pem";
    server.CertPath = usr.HomeDir + "/.vesk/BrenmoorRootCA.crt";
    // Only the pem file is looked for, and the certificate path always follows it, so both paths
    // come from the same directory. The home directory wins over /etc/ssl/certs.
    if (pathAbsent(server.PemPath)) {
        server.PemPath = "/etc/ssl/certs/BrenmoorClient.pem";
        server.CertPath = "/etc/ssl/certs/BrenmoorRootCA.crt";
        if (pathAbsent(server.PemPath)) {
            out << "Warning, no pem file found in " << usr.HomeDir
                << "/.vesk/ nor /etc/ssl/certs/. Defaulting to http\n";
            // Empty paths are what select http below, so they must be cleared before BaseURL is
            // built.
            server.PemPath.clear();
            server.CertPath.clear();
        }
    }
    // With a certificate the server is reached on the HTTPS default port.
    server.BaseURL = server.PemPath.empty() ? "http://" + origin.host.value + ":" + origin.port.value
                                            : "https://" + origin.host.value;
    if (!server.PemPath.empty()) origin.port = {"443", "default"};
    server.Address = origin.host.value;
    return {std::move(server), std::move(origin)};
}

quarl::Result<ResolvedServer> resolveServerWithOrigin(const GlobalOptions& global, const Account& usr,
                                                      const Process& process, std::ostream& out, bool addressOnly) {
    // There are two levels: the outer result fails when the selection itself fails, while an empty
    // inner value means that no context applies and the plain address rules are used.
    auto choice = selectContext(global.context, usr, process.environment);
    if (!choice) return std::unexpected(choice.error());
    ResolvedServer resolved;
    if (*choice) {
        auto settings = contextSettings(**choice, global.address, usr, process.environment);
        if (!settings) return std::unexpected(settings.error());
        auto fromContext = contextServer(*settings, out, addressOnly);
        if (!fromContext) return std::unexpected(fromContext.error());
        resolved.server = std::move(*fromContext);
        resolved.origin = contextOrigin(*settings);
    } else {
        resolved = resolveBaseAddress(global.address, usr, process.environment, out);
    }
    // A timeout that does not parse becomes 0, the same value as for no limit. The option's own
    // check in rootCmd uses the same parser and gives the user the error text.
    resolved.server.RequestTimeoutMs = parseDurationMs(global.requestTimeout).value_or(0);
    resolved.server.Trace = process.trace;
    return resolved;
}

quarl::Result<quarl::Server> resolveServer(const GlobalOptions& global, const Account& usr, const Process& process,
                                           std::ostream& out, bool addressOnly) {
    auto resolved = resolveServerWithOrigin(global, usr, process, out, addressOnly);
    if (!resolved) return std::unexpected(resolved.error());
    return std::move(resolved->server);
}

// Options in `persistent` fill GlobalOptions, whereas a command's own options fill that command's
// struct.
Tree rootCmd(const std::string& version) {
    Tree tree;
    tree.version = version.empty() ? kUnsetVersion : version;
    tree.root = command(Spec<NoOptions>{
        .word = "vesk",
        .shortHelp = "CLI for the Brenmoor Management Server",
        .longHelp = "Able to enter an interactive TUI with \"vesk\" or issue\n"
                     "individual commands from the command line.\n"
                     "To enter the interactive TUI - use \"vesk\"\n"
                     "To use individual commands from the command line - use \"vesk -h\" for available commands.",
        .examples = "vesk                      open the terminal UI\nvesk env get -y           list environments as YAML",
        .action = runTuiAction,
        .children = listOf(certCommand(), getPemCommand(), envCommand(), imageCommand(), nodeCommand(),
                           profileCommand(), veltroCommand(), dashboardCommand(), dashCommand(),
                           completionCommand(), helpCommand(), completeNamesCommand(), contextCommand(),
                           doctorCommand()),
    });
    tree.persistent.push_back(text("address", 0, &GlobalOptions::address, "Address of the Rivlo Quarl"));
    tree.persistent.push_back(
        text("request-timeout", 0, &GlobalOptions::requestTimeout,
             "Give up on a request after this long, e.g. 30s or 500ms (0: no limit)")
            .checked([](const std::string& text) -> std::optional<std::string> {
                // A checker answers with nothing to accept the text and with a message to refuse
                // it, so success maps to nullopt here.
                auto ms = parseDuration(text);
                if (ms) return std::nullopt;
                return ms.error();
            }));
    tree.persistent.push_back(text("context", 0, &GlobalOptions::context,
                                   "Talk to the head node of this context (see vesk context)")
                                  .checked(checkContextName)
                                  .completes(ValueHint::ContextNames));
    tree.persistent.push_back(flag("debug", 0, &GlobalOptions::debug,
                                   "Trace each request (method, URL, status, time) on standard error"));
    return tree;
}

// The tree is a local that dispatch uses by name, so it stays alive until the command has returned
// its status.
int Execute(const std::string& buildVersion, const std::vector<std::string>& args, const Process& process,
            const Account& account) {
    const Tree tree = rootCmd(buildVersion);
    return dispatch(tree, args, process, account);
}

}  // namespace vesk::cmd
