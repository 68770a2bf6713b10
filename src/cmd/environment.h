#pragma once
#include <string>

namespace vesk::cmd {

/// The value of the environment variable `name`, or "" when it is not set.
std::string envValue(const char* name);

/// Whether nothing is at `path`. Only "does not exist" counts as absent: a
/// file we may not look at is taken to be there, so that reading it later
/// reports the real reason.
bool pathAbsent(const std::string& path);

}  // namespace vesk::cmd
