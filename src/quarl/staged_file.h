#pragma once
// A file written under a temporary name beside its target and moved over the
// target only when complete, so a failed write never harms an existing file.

#include <memory>
#include <string>
#include <string_view>

#include "quarl/error.h"

namespace quarl {

/// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the temporary
/// file of the staged file being written, then end the process by the same
/// signal. A signal that was ignored when the handlers are installed stays
/// ignored. Call once at start-up.
void removeStagedFileOnSignals();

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
    Status flush();
    Error systemError(const char* op, int err) const;
    Error createError(int err) const;

    std::string target_;
    std::string temp_;  ///< empty until created
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool committed_ = false;
};

}  // namespace quarl
