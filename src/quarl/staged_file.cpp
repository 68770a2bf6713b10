#include "quarl/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fmt/format.h>

namespace quarl {
namespace {

// Large writes keep the system-call count low on gigabyte downloads while the
// memory held stays small.
constexpr std::size_t kBufferSize = 128 << 10;

// ".<base>.<random>" in the target's own directory, so the final rename
// stays within one file system.
std::string tempNameFor(const std::string& target) {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    auto slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return fmt::format("{}.{}.{:016x}", dir, base, rng());
}

}  // namespace

StagedFile::StagedFile(std::string target) : target_(std::move(target)) {}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

Error StagedFile::systemError(const char* op, int err) const {
    return Error(std::string(op) + " " + target_ + ": " + std::strerror(err));
}

Error StagedFile::createError(int err) const {
    return Error("failed to create file " + target_ + ": " + systemError("open", err).text());
}

Status StagedFile::create() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = tempNameFor(target_);
        // 0666 lets the file-creation mask decide the permissions, as for any new file.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = std::move(name);
            buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
            return {};
        }
        if (errno != EEXIST) return fail(createError(errno));
    }
    return fail(createError(EEXIST));
}

Status StagedFile::flush() {
    const char* p = buffer_.get();
    std::size_t left = used_;
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(systemError("write", errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    used_ = 0;
    return {};
}

Status StagedFile::write(std::string_view bytes) {
    if (fd_ < 0) {
        if (auto st = create(); !st) return st;
    }
    while (!bytes.empty()) {
        std::size_t take = std::min(bytes.size(), kBufferSize - used_);
        std::memcpy(buffer_.get() + used_, bytes.data(), take);
        used_ += take;
        bytes.remove_prefix(take);
        if (used_ == kBufferSize) {
            if (auto st = flush(); !st) return st;
        }
    }
    return {};
}

Status StagedFile::commit() {
    if (fd_ < 0) {
        if (auto st = create(); !st) return st;
    }
    if (auto st = flush(); !st) return st;
    int fd = fd_;
    fd_ = -1;
    // A failed close can be the first sign of a failed write.
    if (::close(fd) != 0) return fail(systemError("close", errno));
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(systemError("rename", errno));
    committed_ = true;
    return {};
}

}  // namespace quarl
