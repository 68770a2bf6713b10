// The full-screen programs on a terminal of their own (a pseudo-terminal
// that the test holds): a signal whose default action ends the process gives
// the terminal back first, and a terminal that hangs up ends the program
// instead of leaving it reading nothing forever. The CPU time the program
// used tells a clean end from a busy loop.

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "e2e/harness.h"
#include "e2e/terminal.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Turns mouse reports off and leaves the alternate screen: what the terminal
// must have been told last.
constexpr std::string_view kMouseOff = "\x1b[?1000l";
constexpr std::string_view kLeaveAlternate = "\x1b[?1049l";

struct Ended {
    bool ended = false;
    int status = 0;
    double cpuSeconds = 0;
};

// One program on a pseudo-terminal of 80x24 cells. The test keeps the
// terminal's own side open, to read its modes after the program has gone.
class PtyProgram {
public:
    explicit PtyProgram(const std::string& script) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
        tcgetattr(slave_, &before_);
        pid_ = fork();
        if (pid_ == 0) {
            // Every signal at its default, whatever the test process ignores.
            for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, STDIN_FILENO);
            dup2(slave_, STDOUT_FILENO);
            dup2(slave_, STDERR_FILENO);
            close(master_);
            close(slave_);
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        reader_ = std::thread([this] { readAll(); });
    }
    ~PtyProgram() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        stopReading();
        if (master_ >= 0) close(master_);
        close(slave_);
    }

    pid_t pid() const { return pid_; }
    std::string output() const {
        std::lock_guard lock(mu_);
        return output_;
    }
    bool waitForOutput(const std::string& text) const {
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            if (output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    /// Hangs the terminal up, as closing a terminal window does.
    void hangUp() {
        stopReading();
        close(master_);
        master_ = -1;
    }
    /// Waits up to `limit` for the program to end; kills it after that, so
    /// that its CPU time is known either way.
    Ended waitEnd(std::chrono::seconds limit) {
        Ended e;
        int status = 0;
        rusage usage{};
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
                e.ended = true;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (!e.ended) {
            kill(pid_, SIGKILL);
            wait4(pid_, &status, 0, &usage);
        }
        reaped_ = true;
        e.status = status;
        e.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        return e;
    }
    /// Whether the terminal's modes are again those it had before the program ran.
    bool modesRestored() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag;
    }

private:
    void readAll() {
        char buf[4096];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            std::lock_guard lock(mu_);
            output_.append(buf, static_cast<std::size_t>(n));
        }
    }
    void stopReading() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
    }

    int master_ = -1;
    int slave_ = -1;
    termios before_{};
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::atomic<bool> stop_ = false;
    std::thread reader_;
    mutable std::mutex mu_;
    std::string output_;
};

struct ProgramCase {
    std::string name;
    std::string args;   ///< after vesk
    std::string shown;  ///< text on the first screen
};

const ProgramCase kDashboard{"Dashboard", " dashboard --refresh 0", "node-a2"};
const ProgramCase kMenu{"Menu", "", "5 items"};

class TerminalEnd : public testing::Test {
protected:
    std::string script(const ProgramCase& program, const std::string& prelude) const {
        return "TERM=xterm-256color; " + prelude + "exec " + veskInCleanEnvironment(sim, home) + program.args;
    }

    Sim sim = Sim::start();
    Home home;
};

class EndSignal : public TerminalEnd, public testing::WithParamInterface<int> {};

TEST_P(EndSignal, GivesTheTerminalBackAndEndsByTheSignal) {
    const int sig = GetParam();
    PtyProgram p(script(kDashboard, ""));
    ASSERT_TRUE(p.waitForOutput(kDashboard.shown)) << p.output();
    const std::size_t shownAt = p.output().size();
    kill(p.pid(), sig);
    Ended e = p.waitEnd(5s);
    ASSERT_TRUE(e.ended);
    EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == sig) << e.status;
    EXPECT_LT(e.cpuSeconds, 2.0);
    EXPECT_TRUE(p.modesRestored());
    std::this_thread::sleep_for(100ms);  // the last bytes reach the reader
    const std::string after = p.output().substr(shownAt);
    EXPECT_NE(after.find(kMouseOff), std::string::npos) << after;
    EXPECT_NE(after.find(kLeaveAlternate), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, testing::Values(SIGUSR1, SIGALRM, SIGPIPE, SIGTERM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(TerminalEnd, AnIgnoredSignalStaysIgnored) {
    PtyProgram p(script(kDashboard, "trap '' USR1; "));
    ASSERT_TRUE(p.waitForOutput(kDashboard.shown)) << p.output();
    kill(p.pid(), SIGUSR1);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(waitpid(p.pid(), nullptr, WNOHANG), 0) << "the ignored signal ended the program";
}

class HangUp : public TerminalEnd, public testing::WithParamInterface<ProgramCase> {};

TEST_P(HangUp, WithSighupIgnoredEndsTheProgramWithoutSpinning) {
    PtyProgram p(script(GetParam(), "trap '' HUP; "));
    ASSERT_TRUE(p.waitForOutput(GetParam().shown)) << p.output();
    p.hangUp();
    Ended e = p.waitEnd(5s);
    EXPECT_TRUE(e.ended) << "still running after the hang-up";
    EXPECT_LT(e.cpuSeconds, 1.0) << "busy after the hang-up";
    EXPECT_TRUE(WIFEXITED(e.status)) << e.status;
}

INSTANTIATE_TEST_SUITE_P(Programs, HangUp, testing::Values(kDashboard, kMenu),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
