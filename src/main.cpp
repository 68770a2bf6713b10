#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cmd/root.h"
#include "quarl/staged_file.h"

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
    return vesk::cmd::Execute(VESK_VERSION, args, std::cout, std::cerr, *account);
}
