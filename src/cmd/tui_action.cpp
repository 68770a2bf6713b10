#include "cmd/tui_action.h"

#include <ostream>

#include "cmd/root.h"
#include "ui/run.h"

namespace vesk::cmd {

int runTuiAction(Invocation& inv) {
    setBaseAddress(inv.out);
    inv.out.flush();  // the address warning shows before the screen is taken over
    if (auto ran = ui::RunMainMenu(server); !ran) {
        inv.out << "could not run Rivlo TUI: " << ran.error().text() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vesk::cmd
