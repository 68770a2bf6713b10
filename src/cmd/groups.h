#pragma once
// Each command group builds its part of the tree; the root adds them.

#include "cmd/command.h"

namespace vesk::cmd {

Command certCommand();
Command getPemCommand();
Command envCommand();
Command imageCommand();
Command nodeCommand();
Command profileCommand();
Command veltroCommand();
Command dashboardCommand();
Command dashCommand();
Command helpCommand();
Command completionCommand();
Command contextCommand();
Command doctorCommand();

}  // namespace vesk::cmd
