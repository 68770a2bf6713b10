/*
 * Opens the full-screen menu on the server already resolved in the run context, handing it the
 * process's terminal facts, and turns a failure into a message on the results stream and exit
 * status 1.
 */
#include "cmd/tui_action.h"

#include <ostream>

#include "ui/run.h"

namespace vesk::cmd {

ui::Screen screenOf(const Process& process) {
    return {.inIsTerminal = process.inIsTerminal,
            .outIsTerminal = process.outIsTerminal,
            .errIsTerminal = process.errIsTerminal,
            .term = process.env("TERM"),
            .noColor = process.env("NO_COLOR")};
}

int runTuiAction(RunContext& ctx, const NoOptions&) {
    ctx.out.flush();  // the address warning shows before the screen is taken over
    if (auto ran = ui::RunMainMenu(ctx.server, screenOf(ctx.process)); !ran) {
        ctx.out << "could not run Rivlo TUI: " << ran.error().text() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vesk::cmd
