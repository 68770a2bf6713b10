#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vesk::cmd {

/// The environment variables of a run, by name.
using Environment = std::map<std::string, std::string, std::less<>>;

/// The value of `name` in `env`, or "" when it is not set.
std::string envValue(const Environment& env, std::string_view name);

/// Whether nothing is at `path`. Only "does not exist" counts as absent: a
/// file we may not look at is taken to be there, so that reading it later
/// reports the real reason.
bool pathAbsent(const std::string& path);

}  // namespace vesk::cmd
