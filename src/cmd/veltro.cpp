#include "cmd/groups.h"

namespace vesk::cmd {

Command veltroCommand() { return Command{.word = "veltro"}; }

}  // namespace vesk::cmd
