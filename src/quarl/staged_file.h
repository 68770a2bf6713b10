#pragma once
// A file written under a temporary name beside its target and moved over the
// target only when complete, so a failed write never harms an existing file.

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "quarl/error.h"
#include "quarl/stop_signals.h"

namespace quarl {

/// A name ".<base>.<random>" in `dir` ("" for the working directory), for
/// a file that stands beside `base` for a while.
std::string stagingName(const std::string& dir, const std::string& base);

/// Creates an empty file ".<base>.<random>" in `dir` (a fresh name, never an
/// existing file) with `mode` as the file-creation mask leaves it, and
/// publishes it for removal on a stop signal. Gives the descriptor, the
/// path in `path` and the publication slot in `slot`; on failure -1 with
/// errno set (EEXIST only after many names were taken).
int createStaged(const std::string& dir, const std::string& base, mode_t mode, std::string& path, int& slot);

class StagedFile {
public:
    /// Nothing is created until the first write (or commit).
    explicit StagedFile(std::string target);
    ~StagedFile();  ///< removes the temporary file unless committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    /// Appends bytes; creates the temporary file first if needed. A creation
    /// failure reads "failed to create file <target>: open <target>: <reason>".
    Status write(std::string_view bytes);

    /// Flushes, closes and renames the temporary file over the target.
    Status commit();

private:
    Status create();
    void keepOwnerAndMode();
    Status flush();
    Error systemError(const char* op, int err) const;
    Error createError(int err) const;

    std::string target_;  ///< as the caller named it; errors name it
    std::string place_;   ///< the file a write to the target reaches: its symbolic links followed
    std::string temp_;    ///< empty until created, and when writing the target directly
    int slot_ = -1;       ///< the temporary file's publication for the stop signals
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool committed_ = false;
};

}  // namespace quarl
