#include "cmd/environment.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace vesk::cmd {

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool pathAbsent(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace vesk::cmd
