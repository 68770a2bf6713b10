#pragma once
// Helpers for end-to-end tests against real server programs run privately
// by the test: a daemon child process stopped by its pid, a check that a
// listening address can be had, and SHA-256 digests for comparing files.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace e2e {

/// A program run in the foreground as a child of the test, with its standard
/// output and error in `logPath`. The destructor sends `stopSignal` to its
/// pid and reaps it (SIGKILL after five seconds).
class Daemon {
public:
    Daemon(const std::vector<std::string>& argv, const std::string& logPath, int stopSignal);
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon();

    pid_t pid() const { return pid_; }
    /// Waits until something accepts TCP connections on ip:port. Returns an
    /// empty text once it does, else why not (the daemon ended, or time ran out).
    std::string waitForListener(const std::string& ip, int port, int timeoutSeconds = 20);

private:
    pid_t pid_ = -1;
    int stopSignal_;
    bool reaped_ = false;
};

/// Why ip:port cannot be listened on by this process (empty when it can).
std::string cannotListen(const std::string& ip, int port);

/// Lowercase hexadecimal SHA-256 of `bytes`.
std::string sha256Hex(const std::string& bytes);

/// The first line that `program` writes when run with `args` (standard
/// output and error together), for naming a peer's version in a message.
std::string firstLineOf(const std::vector<std::string>& argv);

/// Runs `argv` to its end and returns its standard output and error
/// together; throws, with that output, when it fails.
std::string runOrThrow(const std::vector<std::string>& argv);

/// A fresh directory under the temporary directory, removed with its content
/// by the destructor.
class TempDir {
public:
    explicit TempDir(const std::string& prefix);
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

/// The path of `name` found on PATH or in the system directories, or nothing.
std::optional<std::string> findProgram(const std::string& name);

}  // namespace e2e
