#pragma once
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

/// Reads a whole file. The error names the path and the system's reason,
/// for example "open /x/client.pem: No such file or directory".
Result<std::string> readWholeFile(const std::string& path);

}  // namespace quarl
