#include "cmd/tui_action.h"

#include <ostream>

#include "ui/run.h"

namespace vesk::cmd {

int runTuiAction(RunContext& ctx, const NoOptions&) {
    ctx.out.flush();  // the address warning shows before the screen is taken over
    if (auto ran = ui::RunMainMenu(ctx.server); !ran) {
        ctx.out << "could not run Rivlo TUI: " << ran.error().text() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vesk::cmd
