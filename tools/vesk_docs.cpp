// Writes vesk's manual page or a shell completion script, for the build.
#include <iostream>
#include <sstream>
#include <string>

#include "cmd/manpage.h"
#include "cmd/root.h"

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "";
    vesk::cmd::rootCmd().version = VESK_VERSION;
    if (what == "man") {
        std::cout << vesk::cmd::manPage();
        return 0;
    }
    if (what == "bash" || what == "zsh" || what == "fish") {
        std::ostringstream err;
        return vesk::cmd::Execute(VESK_VERSION, {"completion", what}, std::cout, err);
    }
    std::cerr << "usage: vesk-docs man|bash|zsh|fish\n";
    return 2;
}
