#include "ui/run.h"

#include "tui/program.h"
#include "ui/menu.h"

namespace ui {

quarl::Status RunMainMenu(const quarl::Server& server) {
    MainModel menu = NewMainModel(server);
    auto ran = tui::Run(menu);
    if (!ran) return quarl::fail(ran.error());
    return {};
}

}  // namespace ui
