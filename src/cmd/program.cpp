#include "cmd/program.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cmd/root.h"
#include "quarl/staged_file.h"

namespace vesk::cmd {
namespace {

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
    return checkedOutput(Execute(VESK_VERSION, args, std::cout, std::cerr, *account));
}

}  // namespace vesk::cmd
