#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "cmd/command.h"

namespace vesk::cmd {

/// The completion script of `tree` for the shell named "bash", "zsh" or
/// "fish"; nothing for any other name.
std::optional<std::string> completionScript(const Tree& tree, std::string_view shell);

}  // namespace vesk::cmd
