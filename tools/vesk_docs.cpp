// Writes vesk's manual page or a shell completion script, for the build.
#include <iostream>
#include <string>

#include "cmd/completion.h"
#include "cmd/manpage.h"
#include "cmd/root.h"

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    const vesk::cmd::Tree tree = vesk::cmd::rootCmd();
    if (what == "man") {
        std::cout << vesk::cmd::manPage(tree);
        return 0;
    }
    if (auto script = vesk::cmd::completionScript(tree, what)) {
        std::cout << *script;
        return 0;
    }
    std::cerr << "usage: vesk-docs man|bash|zsh|fish\n";
    return 2;
}
