/*
 * Runs the menu and the dashboard by the same steps: set up the trace, build the model on the
 * server and backend that `HoldTrace` returned, run it, release the trace, report the error. The
 * mouse is on for the dashboard only.
 */
#include "ui/run.h"

#include "tui/program.h"
#include "ui/dashboard.h"
#include "ui/held_trace.h"
#include "ui/menu.h"

namespace ui {

namespace {

tui::TerminalOptions TerminalFor(const Screen& screen, bool mouse) {
    return {.mouse = mouse,
            .inIsTerminal = screen.inIsTerminal,
            .outIsTerminal = screen.outIsTerminal,
            .term = screen.term,
            .noColor = screen.noColor};
}

}  // namespace

quarl::Status RunMainMenu(const quarl::Server& server, const Screen& screen) {
    HeldTracing held = HoldTrace(server, ServerBackend(), screen.errIsTerminal);
    MainModel menu = NewMainModel(held.server, held.backend, KeyRouting::ShownScreenOnly);
    // `held.release` is handed over here and also called after the run, so it must tolerate a
    // second call.
    auto ran = tui::Run(menu, {.terminal = TerminalFor(screen, false), .beforeExit = held.release});
    // Comes before the error check, so the trace is released when the run fails as well.
    held.release();
    if (!ran) return quarl::fail(ran.error());
    return {};
}

quarl::Status RunDashboard(const quarl::Server& server, std::chrono::milliseconds refresh, const Screen& screen,
                           bool readOnly) {
    HeldTracing held = HoldTrace(server, ServerBackend(), screen.errIsTerminal);
    DashboardModel dashboard(held.server, {.refresh = refresh, .readOnly = readOnly}, held.backend);
    auto ran = tui::Run(dashboard, {.terminal = TerminalFor(screen, true), .beforeExit = held.release});
    held.release();
    if (!ran) return quarl::fail(ran.error());
    return {};
}

}  // namespace ui
