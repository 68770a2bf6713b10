#include "quarl/stop_signals.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace quarl {
namespace {

// The staged files being written, for the signal handler to remove. A slot
// is claimed, its path copied into static storage and only then marked
// live, so the handler never reads a path that is being changed. A command
// stages at most a pair of files at a time.
enum SlotState : int { kFree, kClaimed, kLive };
constexpr int kSlots = 4;
struct Slot {
    char path[4096];
    std::atomic<int> state{kFree};
};
Slot gSlots[kSlots];
std::atomic<pid_t> gChild{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "the signal handler reads them");

// Asks the child to stop and waits for it, so that it cannot create or write
// a file after they are removed; one that lingers past two seconds is killed.
void endChild(pid_t child) {
    ::kill(child, SIGTERM);
    const timespec pause{0, 10'000'000};
    for (int i = 0; i < 200; ++i) {
        const pid_t r = ::waitpid(child, nullptr, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR)) return;
        ::nanosleep(&pause, nullptr);
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

extern "C" void cleanUpAndReraise(int sig) {
    // Only async-signal-safe calls: kill, waitpid, nanosleep, unlink, then
    // raise with the default action back in place (SA_RESETHAND) once the
    // handler returns.
    if (const pid_t child = gChild.load(); child > 0) endChild(child);
    for (auto& slot : gSlots)
        if (slot.state.load() == kLive) ::unlink(slot.path);
    ::raise(sig);
}

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    return set;
}

}  // namespace

void removeStagedFileOnSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = cleanUpAndReraise;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &sa, nullptr);
    }
}

StopSignalsHeld::StopSignalsHeld() {
    const sigset_t stop = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &stop, &old_);
}

StopSignalsHeld::~StopSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

int publishStaged(const std::string& path) {
    if (path.size() >= sizeof gSlots[0].path) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!gSlots[i].state.compare_exchange_strong(expected, kClaimed)) continue;
        std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
        gSlots[i].state.store(kLive);
        return i;
    }
    return -1;
}

void withdrawStaged(int slot) {
    if (slot >= 0 && slot < kSlots) gSlots[slot].state.store(kFree);
}

void publishChild(pid_t pid) { gChild.store(pid); }

}  // namespace quarl
