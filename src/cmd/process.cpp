/*
 * Looks up environment variables; one set to empty text gives an empty string, not nullopt.
 */
#include "cmd/process.h"

namespace vesk::cmd {

std::optional<std::string> Process::env(std::string_view name) const {
    auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
}

}  // namespace vesk::cmd
