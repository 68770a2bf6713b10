#pragma once
#include "cmd/command.h"

namespace vesk::cmd {

/// The root command's action: opens the terminal UI on the resolved server.
int runTuiAction(RunContext& ctx, const NoOptions&);

}  // namespace vesk::cmd
