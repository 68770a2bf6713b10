/*
 * Reads files into memory under a size limit and turns failed system calls into errors naming the
 * operation, path and reason. Both public readers put the opened descriptor in an Fd, which closes
 * it on every return, and leave the reading to readAll.
 */
#include "quarl/file.h"

#include <fcntl.h>
#include <sys/stat.h>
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
    // Marks the descriptor as gone, so the destructor does not close a number the system may have
    // reused.
    fd = -1;
}

namespace {

Result<std::string> readAll(const Fd& f, const std::string& path, std::size_t limit) {
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(systemError("read", path, errno));
        }
        // The data never exceeds the limit, so the subtraction cannot wrap. A file of exactly
        // `limit` bytes passes.
        if (static_cast<std::size_t>(n) > limit - data.size())
            return fail(Error("read " + path + ": the file is longer than the " + std::to_string(limit) +
                              " bytes allowed"));
        data.append(buf, static_cast<size_t>(n));
    }
    return data;
}

}  // namespace

Result<std::string> readWholeFile(const std::string& path, std::size_t limit) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return fail(systemError("open", path, errno));
    return readAll(f, path, limit);
}

Result<std::string> readRegularFile(const std::string& path, std::size_t limit) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
    Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (f.fd < 0) return fail(systemError("open", path, errno));
    struct stat st;
    // Asks about the open descriptor, not the path, so the type checked is that of the file then
    // read.
    if (::fstat(f.fd, &st) != 0) return fail(systemError("stat", path, errno));
    if (!S_ISREG(st.st_mode)) return fail(Error("read " + path + ": not a regular file"));
    return readAll(f, path, limit);
}

}  // namespace quarl
