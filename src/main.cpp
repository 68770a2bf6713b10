#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cmd/root.h"
#include "quarl/staged_file.h"

namespace {

// Ends the process once its output is flushed. Every handle a command opens
// is closed by the time it returns, so the teardown left to a normal exit is
// the shared libraries' destructors and OpenSSL's cleanup, which free memory
// the kernel takes back anyway. On a small command that was 0.5M
// instructions and 25 page faults on code never run before: 0.7 to 1 ms.
// Sanitizer builds exit normally, so that the leak check runs.
[[noreturn]] void endProcess(int status) {
    std::cout.flush();
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    std::exit(status);
#else
    std::_Exit(status);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // An interrupted download leaves no temporary file behind.
    quarl::removeStagedFileOnSignals();
    // Past the file-size limit a write fails with EFBIG, reported like any
    // other write failure, instead of the signal ending the process mid-file.
    std::signal(SIGXFSZ, SIG_IGN);
    auto account = vesk::cmd::currentAccount();
    if (!account) {
        std::cerr << "Failed to get current user: " << account.error().text() << "\n";
        return 1;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    endProcess(vesk::cmd::Execute(VESK_VERSION, args, std::cout, std::cerr, *account));
}
