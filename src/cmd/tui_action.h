#pragma once
#include "cmd/command.h"

namespace vesk::cmd {

/// The root command's action: resolves the server and opens the terminal UI.
int runTuiAction(Invocation& inv);

}  // namespace vesk::cmd
