#include "ui/run.h"

#include "tui/program.h"
#include "ui/held_trace.h"
#include "ui/menu.h"

namespace ui {

quarl::Status RunMainMenu(const quarl::Server& server) {
    HeldTracing held = HoldTrace(server, ServerBackend());
    MainModel menu = NewMainModel(held.server, held.backend, KeyRouting::ShownScreenOnly);
    auto ran = tui::Run(menu, {.beforeExit = held.release});
    held.release();
    if (!ran) return quarl::fail(ran.error());
    return {};
}

}  // namespace ui
