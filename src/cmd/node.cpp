#include "cmd/groups.h"

namespace vesk::cmd {

Command nodeCommand() { return Command{.word = "node"}; }

}  // namespace vesk::cmd
