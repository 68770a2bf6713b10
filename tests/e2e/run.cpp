// Runs a program as a child process in a clean environment with a temporary
// account database (nss_wrapper), capturing its output.

#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "e2e/harness.h"

namespace e2e {
namespace {

const char* const defaultPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

/// Makes SIGPIPE harmless to the test process: a child that exits without
/// reading its standard input must not end the test.
struct IgnoreSigpipe {
    // Runs at static initialisation, since the object has namespace scope. A write to a pipe
    // nobody reads then fails with EPIPE, which the loop in runProgram takes as the end of the
    // child's interest in its input.
    IgnoreSigpipe() { signal(SIGPIPE, SIG_IGN); }
} ignoreSigpipe;

// Stands in for the PATH search that execve does not do. A name with a slash is returned as it is.
// With path "/a:/b", "/a/sh" is tried first, then "/b/sh"; start then becomes 6, past the size of
// 5, and the loop ends. A name found nowhere comes back unchanged, leaving execve to report the
// failure.
std::string resolve(const std::string& program, const std::string& path) {
    if (program.find('/') != std::string::npos) return program;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string candidate = path.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return program;
}

// Owns both ends of a pipe. An end set to -1 counts as closed: closing it again does nothing, poll
// skips it, and the loop in runProgram tests for it.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int i) {
        if (fd[i] >= 0) close(fd[i]);
        fd[i] = -1;
    }
};

// Follows the shell convention for a death by signal: SIGINT, number 2, gives 130.
int exitStatus(int wait) {
    if (WIFEXITED(wait)) return WEXITSTATUS(wait);
    if (WIFSIGNALED(wait)) return 128 + WTERMSIG(wait);
    return -1;
}

}  // namespace

std::string nssWrapperPath() {
    // The search runs once and its result is kept. If it throws, the variable stays uninitialised
    // and the next call searches again.
    static const std::string path = [] {
        const std::string known = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";
        if (access(known.c_str(), R_OK) == 0) return known;
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen("dpkg -L libnss-wrapper 2>/dev/null", "r"), pclose);
        char line[4096];
        while (p && fgets(line, sizeof line, p.get())) {
            std::string s(line);
            while (!s.empty() && s.back() == '\n') s.pop_back();
            if (s.ends_with("/libnss_wrapper.so")) return s;
        }
        throw std::runtime_error("libnss_wrapper.so not found: install libnss-wrapper");
    }();
    return path;
}

Outcome runProgram(const std::string& program, const Run& run) {
    // Declared at function scope so that a Home made here lives until the run is over.
    std::unique_ptr<Home> ownHome;
    const Home* home = run.home;
    if (!home) {
        ownHome = std::make_unique<Home>();
        home = ownHome.get();
    }
    uid_t uid = run.uid.value_or(getuid());
    home->writeAccounts(uid, run.account);

    std::map<std::string, std::string> env = {
        {"PATH", defaultPath},
        {"LD_PRELOAD", nssWrapperPath()},
        {"NSS_WRAPPER_PASSWD", home->passwdFile()},
        {"NSS_WRAPPER_GROUP", home->groupFile()},
    };
    // A sanitizer build's settings reach the programs under test too: they
    // run with the account-database wrapper preloaded ahead of the runtime.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env[name] = value;
    for (const auto& [k, v] : run.env) env[k] = v;
    // Goes backwards so that the first entry listed ends up first: {"/a", "/b"} gives "/a:/b:"
    // before the old PATH. It comes after run.env, so a PATH set there is extended, not lost.
    for (auto it = run.path_prepend.rbegin(); it != run.path_prepend.rend(); ++it) env["PATH"] = *it + ":" + env["PATH"];

    // Everything the child needs is built before fork: after it, only
    // async-signal-safe calls.
    std::string exe = resolve(program, env["PATH"]);
    std::vector<std::string> argvText = {exe};
    argvText.insert(argvText.end(), run.args.begin(), run.args.end());
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    // These point into argvText and envText, so both must be complete by now: a later push_back
    // could move the strings.
    std::vector<char*> argv, envp;
    for (auto& a : argvText) argv.push_back(a.data());
    for (auto& e : envText) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    std::string cwd = run.cwd.empty() ? home->path() : run.cwd;

    Pipe in, out, err;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // A process group of its own, numbered by the child's pid, lets the parent kill the child
        // and its descendants together with kill(-pid).
        setpgid(0, 0);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        // An ignored signal and a blocked signal mask both survive execve, so the test process's
        // settings are undone here.
        sigaction(SIGPIPE, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The copies made by dup2 do not inherit O_CLOEXEC, so descriptors 0 to 2 stay open across
        // execve while the originals go.
        dup2(in.fd[0], 0);
        dup2(out.fd[1], 1);
        dup2(err.fd[1], 2);
        close_range(3, ~0U, 0);
        // Status 126 means the set-up failed, 127 below that execve did.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (run.uid) {
            // Groups go first and the user last: after setuid to an ordinary user, the other two
            // calls would be refused.
            if (setgroups(0, nullptr) != 0 || setgid(*run.uid) != 0 || setuid(*run.uid) != 0) _exit(126);
        }
        // Set after the change of user, which clears it: a crashed test must
        // not leave its runs behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent pid reveals that.
        if (getppid() != parent) _exit(1);
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its copies of the child's ends: while it held a write end itself,
    // reading the output would never reach end of file.
    in.closeEnd(0);
    out.closeEnd(1);
    err.closeEnd(1);
    // A blocking write of a large input could deadlock with a child that is itself blocked writing
    // output.
    fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
    if (run.stdin_data.empty()) in.closeEnd(1);

    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(run.timeout_s);
    std::optional<Clock::time_point> exitedAt;
    Outcome outcome;
    int waitStatus = 0;
    std::size_t written = 0;
    bool timedOut = false;
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        // Once exitedAt is set the child has been reaped, so waitpid must not be called for it
        // again. The loop goes on regardless, to collect output still in the pipes.
        if (!exitedAt && waitpid(pid, &waitStatus, WNOHANG) == pid) exitedAt = Clock::now();
        // Output left open by a stray grandchild must not hold the run forever.
        if (exitedAt && Clock::now() - *exitedAt > std::chrono::seconds(2)) break;
        if (Clock::now() > deadline) {
            timedOut = true;
            break;
        }
        pollfd fds[3] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {in.fd[1], POLLOUT, 0}};
        // The 50 ms limit brings the loop back to the exit and deadline checks even when the child
        // is silent.
        poll(fds, 3, 50);
        for (int i = 0; i < 2; ++i) {
            // POLLHUP can arrive with data still unread, so it leads to a read too; only a read of
            // 0 or a real error closes the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? outcome.out : outcome.err).append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                (i == 0 ? out : err).closeEnd(0);
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(in.fd[1], run.stdin_data.data() + written, run.stdin_data.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == run.stdin_data.size()) in.closeEnd(1);
        }
    }
    // A child that closed its outputs but still reads its input needs this end of file, or the
    // waitpid below could block.
    in.closeEnd(1);
    if (timedOut) {
        kill(-pid, SIGKILL);
        waitpid(pid, &waitStatus, 0);
        ADD_FAILURE() << program << " did not end within " << run.timeout_s << " s; stdout so far:\n"
                      << outcome.out << "\nstderr so far:\n"
                      << outcome.err;
        outcome.status = -1;
        return outcome;
    }
    if (!exitedAt) waitpid(pid, &waitStatus, 0);
    kill(-pid, SIGKILL);  // stray children of the run, if any
    outcome.status = exitStatus(waitStatus);
    return outcome;
}

// With the variable set to "tool -q" and run.args {"image"}, this runs tool with the arguments -q,
// VESK_BIN and image. Words are split at white space only; quotes have no effect.
Outcome vesk(const Run& run) {
    // VESK_E2E_WRAPPER runs vesk under a tool, a memory checker say: its
    // words come first, then vesk and its arguments.
    const char* wrapper = std::getenv("VESK_E2E_WRAPPER");
    if (wrapper == nullptr || *wrapper == '\0') return runProgram(VESK_BIN, run);
    std::istringstream text(wrapper);
    std::vector<std::string> words{std::istream_iterator<std::string>(text), std::istream_iterator<std::string>()};
    // Copying the whole Run keeps its other settings, such as environment, input and time-out;
    // only the arguments are rebuilt.
    Run wrapped = run;
    wrapped.args.assign(words.begin() + 1, words.end());
    wrapped.args.push_back(VESK_BIN);
    wrapped.args.insert(wrapped.args.end(), run.args.begin(), run.args.end());
    return runProgram(words.front(), wrapped);
}

}  // namespace e2e
