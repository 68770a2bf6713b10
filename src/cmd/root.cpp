#include "cmd/root.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iostream>
#include <ostream>

#include "cmd/complete_names.h"
#include "cmd/groups.h"
#include "cmd/tui_action.h"

namespace vesk::cmd {

std::string addrFlag = "localhost:5000";
std::string quarlAddress = "localhost";
std::string quarlPort = "5000";
Account usr;
quarl::Server server;
std::string version = "(unset)";
std::string requestTimeoutFlag = "0";
bool debugFlag = false;

namespace {

constexpr const char* kDefaultAddress = "localhost:5000";

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Only "does not exist" counts as absent: a file we may not look at is
// taken to be there.
bool absent(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::vector<std::string> splitAll(const std::string& s, char sep) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        pieces.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return pieces;
        start = at + 1;
    }
}

Tree buildTree() {
    Tree tree;
    tree.root = Command{
        .word = "vesk",
        .short_help = "CLI for the Brenmoor Management Server",
        .long_help = "Able to enter an interactive TUI with \"vesk\" or issue\n"
                     "individual commands from the command line.\n"
                     "To enter the interactive TUI - use \"vesk\"\n"
                     "To use individual commands from the command line - use \"vesk -h\" for available commands.",
        .action = runTuiAction,
        .children = listOf(certCommand(), getPemCommand(), envCommand(), imageCommand(), nodeCommand(),
                           profileCommand(), veltroCommand(), dashboardCommand(), dashCommand(),
                           completionCommand(), helpCommand(), completeNamesCommand()),
    };
    attachExamples(tree.root);
    tree.persistent.push_back(Option{.long_name = "address",
                                     .kind = OptionKind::Text,
                                     .target = &addrFlag,
                                     .default_value = kDefaultAddress,
                                     .help = "Address of the Rivlo Quarl"});
    tree.persistent.push_back(Option{.long_name = "request-timeout",
                                     .kind = OptionKind::Text,
                                     .target = &requestTimeoutFlag,
                                     .default_value = "0",
                                     .help = "Give up on a request after this long, e.g. 30s or 500ms (0: no limit)",
                                     .check = [](const std::string& text) -> std::optional<std::string> {
                                         if (parseDurationMs(text)) return std::nullopt;
                                         return "expected a duration such as 30s, 1.5m or 500ms";
                                     }});
    tree.persistent.push_back(Option{.long_name = "debug",
                                     .kind = OptionKind::Bool,
                                     .target = &debugFlag,
                                     .default_value = "false",
                                     .help = "Trace each request (method, URL, status, time) on standard error"});
    return tree;
}

}  // namespace

std::optional<long> parseDurationMs(const std::string& text) {
    if (text == "0") return 0;
    size_t unitAt = text.find_first_not_of("0123456789.");
    if (unitAt == 0 || unitAt == std::string::npos) return std::nullopt;
    static const std::pair<const char*, double> units[] = {{"ms", 1}, {"s", 1000}, {"m", 60000}, {"h", 3600000}};
    std::string number = text.substr(0, unitAt), unit = text.substr(unitAt);
    if (std::count(number.begin(), number.end(), '.') > 1 || number == ".") return std::nullopt;
    for (const auto& [name, factor] : units) {
        if (unit != name) continue;
        double ms = std::stod(number) * factor;
        if (ms > 1e12) return std::nullopt;
        return static_cast<long>(ms + 0.5);
    }
    return std::nullopt;
}

quarl::Result<Account> currentAccount() {
    uid_t uid = ::getuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw, *found = nullptr;
    int rc;
    while ((rc = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found)) == ERANGE) buf.resize(buf.size() * 2);
    if (rc != 0) return quarl::fail("user: lookup userid " + std::to_string(uid) + ": " + std::strerror(rc));
    if (!found) return quarl::fail("user: unknown userid " + std::to_string(uid));
    return Account{std::to_string(pw.pw_uid), std::to_string(pw.pw_gid), pw.pw_name,
                   pw.pw_gecos ? pw.pw_gecos : "", pw.pw_dir};
}

void setBaseAddress(std::ostream& out) {
    if (auto a = envValue("QUARL_ADDRESS"); !a.empty()) quarlAddress = a;
    if (auto p = envValue("QUARL_PORT"); !p.empty()) quarlPort = p;
    // The option's default text counts as not given, even when typed.
    if (!addrFlag.empty() && addrFlag != kDefaultAddress) {
        auto pieces = splitAll(addrFlag, ':');
        quarlAddress = pieces[0];
        if (pieces.size() >= 2) quarlPort = pieces[1];
    }

    server.PemPath = usr.HomeDir + "/.vesk/BrenmoorClient.pem";
    server.CertPath = usr.HomeDir + "/.vesk/BrenmoorRootCA.crt";
    if (absent(server.PemPath)) {
        server.PemPath = "/etc/ssl/certs/BrenmoorClient.pem";
        server.CertPath = "/etc/ssl/certs/BrenmoorRootCA.crt";
        if (absent(server.PemPath)) {
            out << "Warning, no pem file found in " << usr.HomeDir
                << "/.vesk/ nor /etc/ssl/certs/. Defaulting to http\n";
            server.PemPath.clear();
            server.CertPath.clear();
        }
    }
    // With a certificate the server is reached on the HTTPS default port.
    server.BaseURL = server.PemPath.empty() ? "http://" + quarlAddress + ":" + quarlPort : "https://" + quarlAddress;
    server.Address = quarlAddress;
    server.RequestTimeoutMs = parseDurationMs(requestTimeoutFlag).value_or(0);
    server.Trace = debugFlag || envValue("VESK_DEBUG") == "1" ? &std::cerr : nullptr;
}

Tree& rootCmd() {
    static Tree tree = buildTree();
    return tree;
}

int Execute(const std::string& buildVersion, const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err) {
    Tree& tree = rootCmd();
    if (!buildVersion.empty()) version = buildVersion;
    tree.version = version;
    quarlAddress = "localhost";
    quarlPort = "5000";
    server = {};
    return dispatch(tree, args, out, err);
}

}  // namespace vesk::cmd
