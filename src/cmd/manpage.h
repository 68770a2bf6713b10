#pragma once
#include <string>

#include "cmd/command.h"

namespace vesk::cmd {

/// The manual page of the command table in roff.
std::string manPage(const Tree& tree);

/// The manual page of vesk.
std::string manPage();

}  // namespace vesk::cmd
