#include "quarl/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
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

// The temporary file being written, for the signal handler to remove. The
// program writes one staged file at a time; the path is copied into static
// storage first and only then published, so the handler never reads a path
// that is being changed.
char gLivePath[4096];
std::atomic<const void*> gLiveOwner{nullptr};
static_assert(std::atomic<const void*>::is_always_lock_free, "the signal handler reads gLiveOwner");

void publishLive(const void* owner, const std::string& path) {
    if (path.size() >= sizeof gLivePath) return;  // no such path is made: names stay short
    gLiveOwner.store(nullptr);
    std::memcpy(gLivePath, path.c_str(), path.size() + 1);
    gLiveOwner.store(owner);
}

void withdrawLive(const void* owner) {
    const void* expected = owner;
    gLiveOwner.compare_exchange_strong(expected, nullptr);
}

/// Creates the file and publishes it with the stop signals held back, so that
/// no signal falls between the two and leaves the file behind.
int createPublished(const void* owner, const std::string& path) {
    sigset_t stop, old;
    sigemptyset(&stop);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, sig);
    ::pthread_sigmask(SIG_BLOCK, &stop, &old);
    // 0666 lets the file-creation mask decide the permissions, as for any new file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int err = errno;
    if (fd >= 0) publishLive(owner, path);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return fd;
}

extern "C" void removeLiveAndReraise(int sig) {
    // Only async-signal-safe calls: unlink, then raise with the default action
    // back in place (SA_RESETHAND) once the handler returns.
    if (gLiveOwner.load() != nullptr) ::unlink(gLivePath);
    ::raise(sig);
}

}  // namespace

void removeStagedFileOnSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = removeLiveAndReraise;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &sa, nullptr);
    }
}

StagedFile::StagedFile(std::string target) : target_(std::move(target)) {}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
    withdrawLive(this);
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
        int fd = createPublished(this, name);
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
    // Withdrawn only after the rename: a signal in between finds no file under the old name.
    withdrawLive(this);
    return {};
}

}  // namespace quarl
