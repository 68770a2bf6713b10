#pragma once
// What SIGINT, SIGTERM and SIGHUP clean up before they end the process: the
// staged files being written (so no partial copy, perhaps of a private key,
// stays behind) and the child program filling them (so it cannot go on
// writing after the program is gone).

#include <sys/types.h>

#include <csignal>
#include <string>

namespace quarl {

/// Installs handlers for SIGINT, SIGTERM and SIGHUP that end the published
/// child, remove the published staged files, then end the process by the
/// same signal. A signal that was ignored when the handlers are installed
/// stays ignored. Call once at start-up.
void removeStagedFileOnSignals();

/// Holds the stop signals back while it lives, so that a change of what is
/// published (a file created, files renamed into place) is never seen half done.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;
    /// The signal mask the process had before, for a child to start with.
    const sigset_t& before() const { return old_; }

private:
    sigset_t old_;
};

/// Publishes a staged file's path for removal on a stop signal; returns the
/// slot to withdraw it by, or -1 when every slot is taken or the path is too
/// long (the file is then only removed by its owner).
int publishStaged(const std::string& path);
/// Withdraws a path published by publishStaged; -1 does nothing.
void withdrawStaged(int slot);

/// Publishes the child that fills the staged files: a stop signal ends it
/// and waits for it before the files are removed. 0 withdraws it.
void publishChild(pid_t pid);

}  // namespace quarl
