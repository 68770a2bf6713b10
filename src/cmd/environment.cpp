/*
 * Looks up names in an environment map and tells a missing path from one that cannot be examined.
 */
#include "cmd/environment.h"

#include <sys/stat.h>

#include <cerrno>

namespace vesk::cmd {

std::string envValue(const Environment& env, std::string_view name) {
    auto it = env.find(name);
    return it == env.end() ? "" : it->second;
}

bool pathAbsent(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace vesk::cmd
