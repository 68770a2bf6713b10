#include "cmd/groups.h"

namespace vesk::cmd {

Command profileCommand() { return Command{.word = "profile"}; }

}  // namespace vesk::cmd
