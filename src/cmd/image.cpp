#include "cmd/groups.h"

namespace vesk::cmd {

Command imageCommand() { return Command{.word = "image"}; }

}  // namespace vesk::cmd
