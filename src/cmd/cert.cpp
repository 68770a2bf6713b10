#include "cmd/groups.h"

namespace vesk::cmd {

Command certCommand() { return Command{.word = "cert"}; }

}  // namespace vesk::cmd
