#include "cmd/groups.h"

namespace vesk::cmd {

Command envCommand() { return Command{.word = "env"}; }

}  // namespace vesk::cmd
