#pragma once
#include "cmd/command.h"
#include "ui/run.h"

namespace vesk::cmd {

/// The terminal of `process` as the full-screen programs take it over.
ui::Screen screenOf(const Process& process);

/// The root command's action: opens the terminal UI on the resolved server.
int runTuiAction(RunContext& ctx, const NoOptions&);

}  // namespace vesk::cmd
