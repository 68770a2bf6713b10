#pragma once
// The hidden entry point through which the shell completion scripts ask the
// head node for names.

#include "cmd/command.h"

namespace vesk::cmd {

/// The command word the completion scripts call.
inline constexpr const char* kCompleteNamesWord = "__complete";

/// `vesk [--address A] __complete [--] <env|profile|image|node|context> [prefix]`:
/// prints the names of that kind starting with the prefix, one per line (the
/// scripts put "--" first so that a prefix may begin with a dash). Gives up
/// after a second; on any failure prints nothing. Always ends with status 0.
Command completeNamesCommand();

}  // namespace vesk::cmd
