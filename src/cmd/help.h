#pragma once
// Help and usage texts, made from the command table.

#include <string>

#include "cmd/command.h"

namespace vesk::cmd {

/// Usage, Available Commands, Examples, Flags and Global Flags of the last
/// command of `path`.
std::string usageText(const Tree& tree, const CommandPath& path);

/// The full help: the long help (else the short help), a blank line, the usage.
std::string helpText(const Tree& tree, const CommandPath& path);

}  // namespace vesk::cmd
