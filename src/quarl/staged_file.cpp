#include "quarl/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// How often a taken temporary name is drawn again before giving up.
constexpr int kNameAttempts = 100;

// The system's own limit on symbolic links followed in one lookup.
constexpr int kMaxLinkHops = 40;

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that opening `path` for writing reaches: symbolic links at the
// end of the path are followed, a relative one from its link's directory.
// The temporary file must sit beside that file, so that the rename replaces
// the file and not the link.
std::string followLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        char link[4096];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<std::size_t>(n) == sizeof link) return path;
        std::string next(link, static_cast<std::size_t>(n));
        path = next.starts_with('/') ? next : directoryOf(path) + next;
    }
    return path;
}

}  // namespace

std::string stagingName(const std::string& dir, const std::string& base) {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    const std::string prefix = dir.empty() || dir.ends_with('/') ? dir : dir + "/";
    return fmt::format("{}.{}.{:016x}", prefix, base, rng());
}

int createStaged(const std::string& dir, const std::string& base, mode_t mode, std::string& path, int& slot) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = stagingName(dir, base);
        // Created and published with the stop signals held back, so that no
        // signal falls between the two and leaves the file behind.
        StopSignalsHeld held;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            slot = publishStaged(name);
            path = std::move(name);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

StagedFile::StagedFile(std::string target) : target_(std::move(target)) {}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
    withdrawStaged(slot_);
}

Error StagedFile::systemError(const char* op, int err) const {
    return Error(std::string(op) + " " + target_ + ": " + std::strerror(err));
}

Error StagedFile::createError(int err) const {
    return Error("failed to create file " + target_ + ": " + systemError("open", err).text());
}

// The new file takes the old one's owner (where the user may give it) and
// permission bits, so a download changes the content alone. Without an old
// file, 0666 under the file-creation mask decides, as for any new file.
void StagedFile::keepOwnerAndMode() {
    struct stat old;
    if (::stat(place_.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
    mode_t bits = old.st_mode & 07777;
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
        // Set-id bits are kept only with the owner they belong to.
        bits &= 0777;
        // The group too is kept only where the user may; else the new file's stays.
        if (::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0) {
        }
    }
    (void)::fchmod(fd_, bits);
}

Status StagedFile::create() {
    place_ = followLinks(target_);
    std::string dir = directoryOf(place_);
    int fd = createStaged(dir, baseOf(place_), 0666, temp_, slot_);
    if (fd < 0) {
        // The user may not make a file beside the target (a directory the
        // user may not write): the target is written in place, as a plain
        // download does, and a failure part-way leaves it as far as written.
        // Other reasons (no space, say) would cut the old file short too.
        temp_.clear();
        if (errno != EACCES && errno != EPERM) return fail(createError(errno));
        fd = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return fail(createError(errno));
        fd_ = fd;
    } else {
        fd_ = fd;
        keepOwnerAndMode();
    }
    buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
    return {};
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
    if (temp_.empty()) {
        committed_ = true;  // written in place
        return {};
    }
    if (::rename(temp_.c_str(), place_.c_str()) != 0) return fail(systemError("rename", errno));
    committed_ = true;
    // Withdrawn only after the rename: a signal in between finds no file under the old name.
    withdrawStaged(slot_);
    slot_ = -1;
    return {};
}

}  // namespace quarl
