#include "quarl/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarl {
namespace {

Error systemError(const char* op, const std::string& path, int err) {
    return Error(std::string(op) + " " + path + ": " + std::strerror(err));
}

}  // namespace

void Fd::reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

Result<std::string> readWholeFile(const std::string& path) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return fail(systemError("open", path, errno));
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(systemError("read", path, errno));
        }
        data.append(buf, static_cast<size_t>(n));
    }
    return data;
}

}  // namespace quarl
