#pragma once
#include <string>
#include <vector>

#include "cmd/command.h"

namespace vesk::cmd {

/// The chain of commands from the root to the one shown.
using CommandPath = std::vector<const Command*>;

/// Usage, Available Commands, Flags and Global Flags of the last command of `path`.
std::string usageText(const Tree& tree, const CommandPath& path);

/// The full help: the long help (else the short help), a blank line, the usage.
std::string helpText(const Tree& tree, const CommandPath& path);

}  // namespace vesk::cmd
