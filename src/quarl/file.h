#pragma once
#include <cstddef>
#include <string>

#include "quarl/error.h"

namespace quarl {

/// Owns one file descriptor and closes it when it goes; -1 owns none.
struct Fd {
    int fd = -1;

    Fd() = default;
    explicit Fd(int owned) : fd(owned) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    /// Closes the descriptor now.
    void reset();
};

/// The most any file given to the program is read of: input files and
/// certificate files take a few kilobytes, and a device such as /dev/zero
/// never ends.
inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

/// Reads a whole file of at most `limit` bytes; pipes and devices are read
/// until they end or pass the limit. The error names the path and the
/// reason, for example "open /x/client.pem: No such file or directory" or
/// "read /dev/zero: the file is longer than the 16777216 bytes allowed".
Result<std::string> readWholeFile(const std::string& path, std::size_t limit = kMaxFileBytes);

/// readWholeFile for a file that must be a regular one, such as a
/// certificate: a FIFO, device or directory is refused at once with
/// "read <path>: not a regular file", before anything is read from it.
Result<std::string> readRegularFile(const std::string& path, std::size_t limit = kMaxFileBytes);

}  // namespace quarl
