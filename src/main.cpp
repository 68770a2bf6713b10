#include <iostream>
#include <string>
#include <vector>

#include "cmd/root.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    auto account = vesk::cmd::currentAccount();
    if (!account) {
        std::cerr << "Failed to get current user: " << account.error().text() << "\n";
        return 1;
    }
    vesk::cmd::usr = *account;
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = vesk::cmd::Execute(VESK_VERSION, args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
