// The loop in a real terminal: a child process runs a model on a
// pseudo-terminal that this test drives, and reports the messages it got
// through a pipe.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "tui/program.h"

namespace tui {
namespace {

using namespace std::chrono_literals;

struct Worked {
    std::string what;
};

// A worker command that answers `what` after `after`.
Cmd slowWork(Replies* to, std::chrono::milliseconds after, std::string what) {
    // The values are captured by copy because the work runs after this function has returned.
    auto work = [after, what] {
        std::this_thread::sleep_for(after);
        return Msg(Worked{what});
    };
    // Work started through Replies comes back wrapped, and Take must unwrap it. Plain Work
    // delivers the Worked itself.
    return to ? to->Work(work) : Work(work);
}

void report(int fd, const std::string& line) {
    // The line goes out in one write. Pipe writes this short are atomic, so a line from a worker
    // thread cannot be mixed into one from the loop.
    ssize_t ignored = write(fd, line.data(), line.size());
    (void)ignored;
}

// Work of the kind "s" that runs until it is asked to stop, says so on `fd`
// and answers `what` (which is then dropped).
Cmd stoppableWork(int fd, std::string what) {
    return Work("s", [fd, what](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(2ms);
        report(fd, "stopped " + what + "\n");
        return Msg(Worked{what});
    });
}

// Linux lists one entry per thread of the process here, the calling thread included.
int threadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Reports every key and size to `fd`, one per line; quits on "q", throws on
// "!", crashes on "*", and shows a window-size line. Worker commands: "W"
// answers after 100 ms, "H" never in time; "A" answers through `replies`
// after 300 ms, and "L" leaves, so that earlier answers are not taken. "S"
// starts work of one kind that runs until it is superseded, "T" supersedes
// it at once, "E" throws; "#" reports the number of threads.
struct Reporter {
    int fd;
    WindowSizeMsg size;
    Replies replies;
    // Number the A and S commands from 1, so that the tests can tell which answer arrived or which
    // worker stopped.
    int asked = 0;
    int started = 0;

    Cmd Init() { return {}; }
    Cmd Update(const Msg& msg) {
        std::string line;
        // An answer that Take refuses, because Renew was called since, matches none of the
        // branches below either. It ends in the last else and leaves no line in the report.
        if (const Msg* answer = replies.Take(msg)) {
            line = "answer " + answer->As<Worked>()->what;
        } else if (const auto* w = msg.As<Worked>()) {
            line = "worked " + w->what;
        } else if (const auto* k = msg.As<KeyMsg>()) {
            if (k->String() == "q") return Quit();
            if (k->String() == "!") throw std::runtime_error("model failed");
            if (k->String() == "*") std::raise(SIGSEGV);
            if (k->String() == "W") return slowWork(nullptr, 100ms, "W");
            if (k->String() == "H") return slowWork(nullptr, 3600s, "H");
            if (k->String() == "A") return slowWork(&replies, 300ms, "A" + std::to_string(++asked));
            // Has no return, unlike its neighbours: the key is still reported as "key L", which a
            // test waits for to know that the earlier work was left.
            if (k->String() == "L") replies.Renew();
            if (k->String() == "S") return stoppableWork(fd, "S" + std::to_string(++started));
            // The same kind "s" as stoppableWork, so starting this asks the running S worker to
            // stop.
            if (k->String() == "T") return Work("s", [](std::stop_token) { return Msg(Worked{"T"}); });
            if (k->String() == "E") return Work([]() -> Msg { throw std::runtime_error("boom"); });
            line = k->String() == "#" ? "threads " + std::to_string(threadCount()) : "key " + k->String();
        } else if (const auto* failed = msg.As<WorkFailedMsg>()) {
            line = "failed " + failed->text;
        } else if (const auto* s = msg.As<WindowSizeMsg>()) {
            size = *s;
            line = "size " + std::to_string(s->Width) + "x" + std::to_string(s->Height);
        } else {
            return {};
        }
        line += "\n";
        ssize_t ignored = write(fd, line.data(), line.size());
        (void)ignored;
        return {};
    }
    Canvas View() const {
        Canvas screen(40, 1);
        // Put returns the column after the text, so the pink word follows whatever the length of
        // the size.
        int at = screen.Put(0, 0, "window " + std::to_string(size.Width) + "x" + std::to_string(size.Height) + " ");
        screen.Put(0, at, "pink", CellStyle{Color::RGB(0xFF06B7), {}, 0});
        return screen;
    }
};

// Compares the four flag words, where raw mode and echo show. Control characters and speeds are
// left out.
bool sameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

// Reads what is available on `fd` within `wait` and appends it to `out`.
void readSome(int fd, std::string& out, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    // A timeout and a poll error both leave `out` as it was. So does a read that returns 0 or
    // fails, as happens once the child has closed its end. One call takes at most 4096 bytes, so
    // callers repeat it.
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
}

// Owns one forked child, the master side of its terminal and two pipes. The go pipe holds the
// child back until Go; the report pipe carries the reporter's lines and then the result of Run.
// The usual order is Go, wait for a line or for screen output, Type, and Wait.
class Child {
public:
    /// Starts the reporter on a new 80x24 pseudo-terminal once `Go` is called.
    explicit Child(bool stdinFromNull = false, const char* term = "xterm-256color", const char* noColor = nullptr) {
        int report[2], go[2];
        if (pipe(report) != 0 || pipe(go) != 0) throw std::runtime_error("pipe");
        // Rows come first in winsize, so 24, 80 is reported as 80x24.
        winsize ws{24, 80, 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            close(report[0]);
            close(go[1]);
            char c;
            // Blocks until Go writes its byte. If the parent goes away first, the read sees the
            // end of the pipe, which works because the child closed its own copy of the write end
            // above.
            if (read(go[0], &c, 1) != 1) _exit(9);
            // Replaces standard input alone. Standard output is still the terminal, which is why
            // the modes before and after are read from it.
            if (stdinFromNull) dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
            termios before{};
            tcgetattr(STDOUT_FILENO, &before);
            Reporter model{report[1], {}, {}, 0};
            auto ran = Run(model, {.terminal = {.inIsTerminal = isatty(STDIN_FILENO) == 1,
                                                .outIsTerminal = isatty(STDOUT_FILENO) == 1,
                                                .term = term,
                                                .noColor = noColor ? std::optional<std::string>(noColor) : std::nullopt},
                                  .beforeExit = {}});
            termios after{};
            tcgetattr(STDOUT_FILENO, &after);
            // Written after Run has returned, so this line follows the lines the model reported
            // during the run.
            std::string line = ran ? "ok\n" : "error " + ran.error() + "\n";
            ssize_t ignored = write(report[1], line.data(), line.size());
            (void)ignored;
            // The exit code tells whether the terminal mode came back, not whether Run succeeded:
            // a run that ends in an error still exits with 0. _exit keeps the forked copy from
            // running the test program's exit handlers.
            _exit(sameMode(before, after) ? 0 : 3);
        }
        close(report[1]);
        close(go[0]);
        report_ = report[0];
        go_ = go[1];
        // The child is still waiting for Go, so this records the mode before Run can change it.
        tcgetattr(master_, &before_);
    }
    ~Child() {
        // Reached with a live child when an assertion ended the test early or Wait gave up;
        // without the kill, waitpid could block for good.
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        close(report_);
        close(go_);
    }

    // A failed assertion here returns from this method alone; the calling test goes on.
    void Go() { ASSERT_EQ(write(go_, "g", 1), 1); }
    void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    /// Waits until the report holds `text`; false after five seconds.
    bool WaitReport(const std::string& text) {
        auto end = std::chrono::steady_clock::now() + 5s;
        while (report.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            readSome(report_, report, 50ms);
            // The screen is drained as well, since a child that fills the terminal's buffer would
            // block in its output and never write the awaited line. WaitScreen does the same the
            // other way round.
            readSome(master_, screen, 0ms);
        }
        return report.find(text) != std::string::npos;
    }

    /// Waits until the terminal output holds `text`; false after five seconds.
    bool WaitScreen(const std::string& text) {
        auto end = std::chrono::steady_clock::now() + 5s;
        while (screen.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            readSome(master_, screen, 50ms);
            readSome(report_, report, 0ms);
        }
        return screen.find(text) != std::string::npos;
    }

    /// Waits for the child to end; its wait status.
    int Wait() {
        int status = 0;
        auto end = std::chrono::steady_clock::now() + 5s;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            // Gives up with -1 and leaves reaped_ false, so the destructor still kills and reaps
            // the child.
            if (std::chrono::steady_clock::now() > end) return -1;
            readSome(master_, screen, 20ms);
            readSome(report_, report, 0ms);
        }
        reaped_ = true;
        readSome(report_, report, 100ms);
        // Output can remain in the terminal after the child has ended. Twenty reads of up to 4096
        // bytes pick up as much as 81920 bytes of it.
        for (int i = 0; i < 20; ++i) readSome(master_, screen, 10ms);
        return status;
    }

    bool TerminalRestored() const {
        termios now{};
        // On Linux the master side reports the mode of the terminal side, so this works after the
        // child has ended.
        tcgetattr(master_, &now);
        return sameMode(before_, now);
    }
    pid_t pid() const { return pid_; }
    int master() const { return master_; }

    std::string report;
    std::string screen;

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int report_ = -1;
    int go_ = -1;
    bool reaped_ = false;
    termios before_{};
};

TEST(Program, RunsInTheAlternateScreenAndRestoresTheTerminalOnQuit) {
    Child c;
    c.Go();
    ASSERT_TRUE(c.WaitReport("size 80x24\n"));
    c.Type("a\x03\x1a\x12");  // ctrl+c and ctrl+z arrive as keys in raw mode
    ASSERT_TRUE(c.WaitReport("key a\nkey ctrl+c\nkey ctrl+z\nkey ctrl+r\n"));
    c.Type("q");
    int status = c.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(c.report.find("ok\n"), std::string::npos);
    EXPECT_NE(c.screen.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(c.screen.find("\x1b[?2004h"), std::string::npos);
    EXPECT_NE(c.screen.find("window 80x24"), std::string::npos);
    // Compares last occurrences: nothing of the window may be drawn after the alternate screen was
    // left for the last time.
    EXPECT_GT(c.screen.rfind("\x1b[?1049l"), c.screen.rfind("window 80x24"));
    EXPECT_GT(c.screen.rfind("\x1b[?2004l"), c.screen.rfind("\x1b[?2004h"));
    EXPECT_TRUE(c.TerminalRestored());
}

TEST(Program, WorkerAnswersArriveWhileKeysGoOn) {
    Child c;
    c.Go();
    ASSERT_TRUE(c.WaitReport("size 80x24\n"));
    c.Type("Wx");  // the key comes through while the work runs
    // The two lines must be adjacent and in this order, so the key was handled during the 100 ms
    // of work.
    ASSERT_TRUE(c.WaitReport("key x\nworked W\n")) << c.report;

    c.Type("AL");  // asked, then left before the answer: it is dropped
    ASSERT_TRUE(c.WaitReport("key L\n"));
    c.Type("A");
    ASSERT_TRUE(c.WaitReport("answer A2\n")) << c.report;
    // A1 was asked before A2 and takes as long, so by now it has had its time to arrive; its
    // absence means it was dropped.
    EXPECT_EQ(c.report.find("A1"), std::string::npos) << c.report;

    c.Type("Hq");  // a hung worker does not hold up quitting
    auto start = std::chrono::steady_clock::now();
    // Zero is the whole wait status: a normal exit with code 0, although the worker would sleep
    // for an hour.
    EXPECT_EQ(c.Wait(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(c.TerminalRestored());
}

TEST(Program, WorkOfAKindSupersedesTheOneBeforeAndAFailureArrivesAsAMessage) {
    Child c;
    c.Go();
    ASSERT_TRUE(c.WaitReport("size 80x24\n"));
    for (int i = 0; i < 60; ++i) c.Type("S");
    // Sixty starts supersede 59 workers; S60 still runs until T takes its place.
    ASSERT_TRUE(c.WaitReport("stopped S59\n")) << c.report;
    c.Type("T");
    ASSERT_TRUE(c.WaitReport("stopped S60\n")) << c.report;
    ASSERT_TRUE(c.WaitReport("worked T\n")) << c.report;
    EXPECT_EQ(c.report.find("worked S"), std::string::npos) << "a superseded answer is dropped\n" << c.report;
    c.Type("#");
    ASSERT_TRUE(c.WaitReport("threads ")) << c.report;
    // Skips the eight characters of "threads " and reads the number. By then 61 workers had been
    // started, so a count of at most 2 shows that they do not pile up.
    const int threads = std::stoi(c.report.substr(c.report.find("threads ") + 8));
    EXPECT_LE(threads, 2) << "every stopped worker has ended";

    c.Type("E");
    ASSERT_TRUE(c.WaitReport("failed boom\n")) << c.report;

    c.Type("Sq");  // the worker is asked to stop and waited for: the run returns
    EXPECT_EQ(c.Wait(), 0);
    // The stopped line directly before ok shows that the worker had finished before Run returned.
    // The number is 61 because the counter goes on from the sixty above.
    EXPECT_NE(c.report.find("stopped S61\nok\n"), std::string::npos) << c.report;
    EXPECT_TRUE(c.TerminalRestored());
}

TEST(Replies, TakesOnlyAnswersToItsOwnCurrentWork) {
    Replies screen;
    Replies other = screen;  // a copy of the screen: the same identity
    Replies stranger;
    Immediate first = RunImmediate(screen.Work([] { return Msg(Worked{"1"}); }));
    ASSERT_EQ(first.works.size(), 1u);
    // RunImmediate hands the work over without running it; make runs it here, on the test's own
    // thread.
    Msg answer = first.works[0].make();
    ASSERT_NE(other.Take(answer), nullptr);
    EXPECT_EQ(other.Take(answer)->As<Worked>()->what, "1");
    EXPECT_EQ(stranger.Take(answer), nullptr);
    EXPECT_EQ(screen.Take(Msg(Worked{"plain"})), nullptr);
    // Changes what the screen accepts from now on; the work started below belongs to the new round
    // and is taken.
    screen.Renew();  // left: the earlier answer is no longer taken
    EXPECT_EQ(screen.Take(answer), nullptr);
    Msg fresh = RunImmediate(screen.Work([] { return Msg(Worked{"2"}); })).works[0].make();
    EXPECT_NE(screen.Take(fresh), nullptr);
}

TEST(Program, DecodesEscAltPasteAndKeypadKeys) {
    Child c;
    c.Go();
    ASSERT_TRUE(c.WaitReport("size 80x24\n"));
    c.Type("\x1b");
    // This wait also separates the two inputs: a b arriving right behind the Esc would make it
    // alt+b.
    ASSERT_TRUE(c.WaitReport("key esc\n"));  // a lone Esc is seen without waiting for more
    // The literal is split because b is a hex digit and would otherwise become part of the \x1b
    // escape.
    c.Type("\x1b" "b");
    ASSERT_TRUE(c.WaitReport("key alt+b\n"));
    c.Type("\x1b[200~pasted\rtext\x1b[201~");
    ASSERT_TRUE(c.WaitReport("key [pasted\rtext]\n"));
    c.Type("\x1b[A\x1b[Z\x1b[6~\t\r\x7f ");
    // The last key is a space, so its line ends in two spaces: the separator and the key's name.
    ASSERT_TRUE(c.WaitReport("key up\nkey shift+tab\nkey pgdown\nkey tab\nkey enter\nkey backspace\nkey  \n"));
    c.Type("q");
    EXPECT_EQ(c.Wait(), 0);
}

TEST(Program, ReducesColoursToWhatTheTerminalShows) {
    struct Case {
        const char* term;
        const char* noColor;
        const char* expected;  // what the pink word is drawn with
    } cases[] = {
        {"xterm-256color", nullptr, "\x1b[38;5;199mpink"},
        {"screen", nullptr, "\x1b[35mpink"},
        {"xterm-256color", "1", "pink"},
        {"vt100", nullptr, "pink"},
    };
    for (const auto& k : cases) {
        Child c(false, k.term, k.noColor);
        c.Go();
        ASSERT_TRUE(c.WaitScreen("pink")) << k.term;
        EXPECT_NE(c.screen.find(k.expected), std::string::npos) << k.term << " " << testing::PrintToString(c.screen);
        // The bare word is also found when a colour precedes it, so these cases need a second
        // check. Both coloured forms above, 38;5;199 and 35, start with the sequence searched for
        // here.
        if (std::string(k.expected) == "pink") {
            EXPECT_EQ(c.screen.find("\x1b[3"), std::string::npos) << k.term;  // no colour at all
        }
        c.Type("q");
        EXPECT_EQ(c.Wait(), 0);
    }
}

TEST(Program, SendsTheNewSizeAfterAResize) {
    Child c;
    c.Go();
    ASSERT_TRUE(c.WaitReport("size 80x24\n"));
    winsize ws{30, 100, 0, 0};
    ASSERT_EQ(ioctl(c.master(), TIOCSWINSZ, &ws), 0);
    ASSERT_TRUE(c.WaitReport("size 100x30\n"));
    // Searched without the word "window", because a redraw may send just the cells that changed.
    EXPECT_TRUE(c.WaitScreen("100x30"));
    c.Type("q");
    EXPECT_EQ(c.Wait(), 0);
}

TEST(Program, RestoresTheTerminalWhenKilledOrCrashing) {
    struct Case {
        const char* name;
        int signal;
        const char* keys;
    } cases[] = {{"SIGTERM", SIGTERM, nullptr}, {"SIGHUP", SIGHUP, nullptr},   {"SIGUSR1", SIGUSR1, nullptr},
                 {"SIGALRM", SIGALRM, nullptr}, {"SIGPIPE", SIGPIPE, nullptr}, {"SIGRTMIN", SIGRTMIN, nullptr},
                 {"crash", SIGSEGV, "*"}};
    for (const auto& k : cases) {
        Child c;
        c.Go();
        // Waits for the screen and not for the report, so that the signal comes when the terminal
        // has certainly been taken over and there is something to restore.
        ASSERT_TRUE(c.WaitScreen("window 80x24")) << k.name;
        if (k.keys) c.Type(k.keys);
        else kill(c.pid(), k.signal);
        int status = c.Wait();
        // The child must end by the same signal, not by a normal exit, so that its parent still
        // sees the true cause. The crash case raises its signal inside the model's Update.
        ASSERT_TRUE(WIFSIGNALED(status)) << k.name << " " << status;
        EXPECT_EQ(WTERMSIG(status), k.signal) << k.name;
        EXPECT_TRUE(c.TerminalRestored()) << k.name;
        EXPECT_GT(c.screen.rfind("\x1b[?1049l"), c.screen.rfind("window 80x24")) << k.name;
    }
}

TEST(Program, AModelFailureIsReportedAfterTheTerminalIsBack) {
    Child c;
    c.Go();
    ASSERT_TRUE(c.WaitReport("size 80x24\n"));
    c.Type("!");
    // The exception becomes Run's error result, so the child ends normally and says why in the
    // report.
    EXPECT_EQ(c.Wait(), 0);
    EXPECT_NE(c.report.find("error model failed\n"), std::string::npos);
    EXPECT_TRUE(c.TerminalRestored());
}

TEST(Program, RefusesToRunWithoutAUsableTerminalAndChangesNothing) {
    Child noTerminal(/*stdinFromNull=*/true);
    noTerminal.Go();
    EXPECT_EQ(noTerminal.Wait(), 0);
    // Compared in full, not searched: the model must not have received even a size, and the empty
    // screen shows that no escape sequence was sent.
    EXPECT_EQ(noTerminal.report, "error standard input is not a terminal\n");
    EXPECT_EQ(noTerminal.screen, "");

    Child unknown(false, "no-such-terminal");
    unknown.Go();
    EXPECT_EQ(unknown.Wait(), 0);
    EXPECT_EQ(unknown.report, "error cannot use terminal type \"no-such-terminal\"\n");
    EXPECT_EQ(unknown.screen, "");
}

}  // namespace
}  // namespace tui
