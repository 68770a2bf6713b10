#include "cmd/tui_action.h"

#include <ostream>

#include "cmd/root.h"

namespace vesk::cmd {

int runTuiAction(Invocation& inv) {
    setBaseAddress(inv.out);
    inv.out << "could not run Rivlo TUI: the terminal UI is not part of this build\n";
    return 1;
}

}  // namespace vesk::cmd
