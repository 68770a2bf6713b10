// The download progress line: drawn on standard error only when that is a
// terminal, and gone before the outcome is printed. Standard output and the
// exit status are the same either way.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kTarballSize = 2 * 1024 * 1024;
// 64 KiB pieces 40 ms apart: about 1.3 s for the whole tarball, long enough
// to see the line several times.
constexpr const char* kSlowSlurm = R"({"path":"/v1/veltro/download/slurm","chunk_delay_ms":40})";

std::string warning(const Home& home) {
    return "Warning, no pem file found in " + home.path() + "/.vesk/ nor /etc/ssl/certs/. Defaulting to http\n";
}

class Progress : public testing::Test {
protected:
    void SetUp() override {
        sim.config(R"({"tarball_size":)" + std::to_string(kTarballSize) + "}");
        sim.fault(kSlowSlurm);
    }

    Sim sim = Sim::start();
    Home home;
};

TEST_F(Progress, WithoutATerminalStandardErrorStaysEmpty) {
    sim.fault(R"({"method":"GET","path":"/v1/veltro/download/lsf","status":404,"body":"{}"})");
    struct Case {
        std::string name;
        int status;
        std::string message;
    } cases[] = {
        {"slurm", 0, "Successfully downloaded slurm.tgz to current working directory\n"},
        {"lsf", 1, "Failed to download lsf: received error status code: 404\n"},
    };
    for (const auto& c : cases) {
        Outcome r = vesk({.args = {"veltro", "download", c.name},
                          .env = {{"QUARL_ADDRESS", "127.0.0.1"}, {"QUARL_PORT", std::to_string(sim.port())},
                                  {"TERM", "xterm"}},
                          .home = &home});
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, warning(home) + c.message);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(home.readFile("slurm.tgz"), expectedTarball("slurm", kTarballSize));
}

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs tmux; its standard output when asked for. A command that starts the
// tmux server must not capture: the server would keep the pipe open.
std::string tmux(const std::vector<std::string>& args, bool output = false) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(output ? out[1] : null, STDOUT_FILENO);
        dup2(null, STDIN_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>("tmux")};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("tmux", argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return text;
}

std::string nssWrapper() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/libnss_wrapper.so", "/usr/lib/aarch64-linux-gnu/libnss_wrapper.so"})
        if (access(path, R_OK) == 0) return path;
    return "libnss_wrapper.so";
}

// One tmux pane of 80x24 running a vesk command line in the home directory,
// then the marker "vesk-exit=<status>".
class Pane {
public:
    Pane(const Sim& sim, const Home& home, const std::string& args) {
        socket_ = home.path() + "/../tmux-progress.sock";
        std::string config = home.path() + "/../tmux-progress.conf";
        writeFile(config, "set -g default-terminal \"screen\"\nset -g status off\n");
        std::string env = "env -i TERM=\"$TERM\" LANG=C.UTF-8 PATH=/usr/bin:/bin LD_PRELOAD=" + nssWrapper() +
                          " NSS_WRAPPER_PASSWD=" + shellQuote(home.passwdFile()) +
                          " NSS_WRAPPER_GROUP=" + shellQuote(home.groupFile()) +
                          " QUARL_ADDRESS=127.0.0.1 QUARL_PORT=" + std::to_string(sim.port());
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(name)) env += std::string(" ") + name + "=" + shellQuote(value);
        std::string script = "cd " + shellQuote(home.path()) + " && " + env + " " + shellQuote(VESK_BIN) + " " + args +
                             "; echo \"vesk-exit=$?\"; sleep 3600";
        tmux({"-S", socket_, "-f", config, "new-session", "-d", "-x", "80", "-y", "24", script});
    }
    ~Pane() { tmux({"-S", socket_, "kill-server"}); }
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    std::string capture() const { return tmux({"-S", socket_, "capture-pane", "-p", "-t", "0"}, true); }

private:
    std::string socket_;
};

TEST_F(Progress, OnATerminalTheLineShowsAndIsClearedBeforeTheOutcome) {
    home.writeAccounts(getuid(), true);
    Pane pane(sim, home, "veltro download slurm");
    // The line as drawn: received / total, rate, percent, alone on its row.
    const std::regex line(R"((^|\n)  [0-9.]+ (B|KiB|MiB) / 2\.0 MiB  [0-9.]+ (B|KiB|MiB)/s  [0-9]+%\n)");
    std::string screen, seen;
    auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        screen = pane.capture();
        if (seen.empty() && std::regex_search(screen, line)) seen = screen;
        if (screen.find("vesk-exit=") != std::string::npos) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(seen.empty()) << "no progress line was seen; last screen:\n" << screen;
    EXPECT_NE(screen.find("vesk-exit=0"), std::string::npos) << screen;
    // The warning (80 columns wrap it) stays above; the progress row now holds the outcome.
    std::string flat = std::regex_replace(screen, std::regex("\n"), "");
    std::string expected = std::regex_replace(warning(home), std::regex("\n"), "") +
                           "Successfully downloaded slurm.tgz to current working directory" + "vesk-exit=0";
    EXPECT_NE(flat.find(expected), std::string::npos) << screen;
    EXPECT_EQ(screen.find("/s "), std::string::npos) << "the line is cleared:\n" << screen;
    EXPECT_EQ(home.readFile("slurm.tgz"), expectedTarball("slurm", kTarballSize));
}

}  // namespace
}  // namespace e2e
