#include "cmd/program.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/root.h"
#include "quarl/staged_file.h"

extern char** environ;

namespace vesk::cmd {
namespace {

constexpr int kDefaultColumns = 80;
constexpr int kMaxColumns = 10000;

// Output that did not reach standard output (a full disk, a closed pipe with
// SIGPIPE ignored) is a failure: one line on standard error and status 1,
// whatever the command itself returned.
int checkedOutput(int status) {
    errno = 0;
    std::cout.flush();
    const bool lost = std::cout.fail() || std::fflush(stdout) != 0 || std::ferror(stdout);
    if (lost) {
        const int err = errno;
        std::cerr << "vesk: failed to write to standard output" << (err ? std::string(": ") + std::strerror(err) : "")
                  << "\n";
        return 1;
    }
    return status;
}

Environment environment() {
    Environment env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        // The first of two entries with one name is the one getenv finds.
        env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
    return env;
}

// The columns of the terminal on standard output: its window size, else
// COLUMNS, else 80.
int stdoutColumns(const Environment& env) {
    struct winsize ws {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    const std::string columns = envValue(env, "COLUMNS");
    int n = 0;
    auto [end, ec] = std::from_chars(columns.data(), columns.data() + columns.size(), n);
    return ec == std::errc() && end == columns.data() + columns.size() && n > 0 && n <= kMaxColumns
               ? n
               : kDefaultColumns;
}

// The real process: its standard streams, environment and descriptors.
Process realProcess() {
    Process p{.in = std::cin, .out = std::cout, .err = std::cerr, .environment = environment()};
    p.inIsTerminal = ::isatty(STDIN_FILENO) == 1;
    p.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    p.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    if (p.outIsTerminal) {
        p.width = stdoutColumns(p.environment);
        p.colour = envValue(p.environment, "NO_COLOR").empty() && envValue(p.environment, "TERM") != "dumb";
    }
    return p;
}

}  // namespace

int runProgram(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // An interrupted download leaves no temporary file behind.
    quarl::removeStagedFileOnSignals();
    // Past the file-size limit a write fails with EFBIG, reported like any
    // other write failure, instead of the signal ending the process mid-file.
    std::signal(SIGXFSZ, SIG_IGN);
    auto account = currentAccount();
    if (!account) {
        std::cerr << "Failed to get current user: " << account.error().text() << "\n";
        return 1;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    const Process process = realProcess();
    return checkedOutput(Execute(VESK_VERSION, args, process, *account));
}

}  // namespace vesk::cmd
