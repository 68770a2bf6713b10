#pragma once
#include <string>

namespace vesk::cmd {

/// The manual page of vesk in roff, generated from the command tree.
std::string manPage();

}  // namespace vesk::cmd
