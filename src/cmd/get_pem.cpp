#include "cmd/groups.h"

namespace vesk::cmd {

Command getPemCommand() { return Command{.word = "get-pem"}; }

}  // namespace vesk::cmd
