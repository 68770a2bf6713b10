#include "cmd/scp.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "quarl/file.h"
#include "quarl/stop_signals.h"
#include "quarl/visible.h"

namespace vesk::cmd {
namespace {

std::string readAll(int fd) {
    std::string out;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return out;
        }
    }
}

// The child is published for the stop signals until it has ended, and
// withdrawn before it is reaped, so that a signal never aims at its pid
// once the system may give that pid to another process.
bool waitSucceeded(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    quarl::StopSignalsHeld held;
    quarl::publishChild(0);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In the child, between fork and exec: only async-signal-safe calls. The
// stop signals get their default action back (an ignored one stays
// ignored), and the child is told to stop when vesk ends, however vesk ends.
[[noreturn]] void execChild(pid_t parent, const sigset_t& mask, int output, char* const* argv) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction sa {};
        if (::sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler != SIG_IGN) ::signal(sig, SIG_DFL);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);  // vesk ended before the request took hold
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) ::_exit(127);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    ::execvp(argv[0], argv);
    ::_exit(127);
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    quarl::Fd readEnd{fds[0]}, writeEnd{fds[1]};

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Both output streams go into one pipe, so the text keeps the program's
    // order. The child stays in vesk's process group, so that it may ask for
    // a pass phrase on the terminal and a Ctrl+C there reaches it too; a
    // signal sent to vesk alone is passed on by the stop-signal handlers.
    const pid_t parent = ::getpid();
    pid_t pid = 0;
    {
        quarl::StopSignalsHeld held;
        pid = ::fork();
        if (pid == 0) execChild(parent, held.before(), writeEnd.fd, argv.data());
        if (pid < 0) return {};
        quarl::publishChild(pid);
    }
    writeEnd.reset();  // the child holds the only write end now: EOF comes when it ends
    ProgramRun run;
    run.output = quarl::visible(readAll(readEnd.fd), true);
    run.ok = waitSucceeded(pid);
    return run;
}

ProgramRun runScp(const std::vector<std::string>& args) { return runProgram("scp", args); }

}  // namespace vesk::cmd
