#include "cmd/scp.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "quarl/file.h"
#include "quarl/visible.h"

extern char** environ;

namespace vesk::cmd {
namespace {

struct FileActions {
    posix_spawn_file_actions_t fa;
    FileActions() { posix_spawn_file_actions_init(&fa); }
    ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
};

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

bool waitSucceeded(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    quarl::Fd readEnd{fds[0]}, writeEnd{fds[1]};

    // Both output streams go into one pipe, so the text keeps the program's order.
    FileActions actions;
    posix_spawn_file_actions_addopen(&actions.fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions.fa, writeEnd.fd, 1);
    posix_spawn_file_actions_adddup2(&actions.fa, writeEnd.fd, 2);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), &actions.fa, nullptr, argv.data(), environ) != 0) return {};
    writeEnd.reset();  // the child holds the only write end now: EOF comes when it ends
    ProgramRun run;
    run.output = quarl::visible(readAll(readEnd.fd), true);
    run.ok = waitSucceeded(pid);
    return run;
}

ProgramRun runScp(const std::vector<std::string>& args) { return runProgram("scp", args); }

}  // namespace vesk::cmd
