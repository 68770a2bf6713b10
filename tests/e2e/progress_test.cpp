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
#include "e2e/terminal.h"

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

// One tmux pane of 80x24 running a vesk command line in the home directory,
// then the marker "vesk-exit=<status>".
class Pane {
public:
    Pane(const Sim& sim, const Home& home, const std::string& args) {
        socket_ = home.path() + "/../tmux-progress.sock";
        std::string config = home.path() + "/../tmux-progress.conf";
        writeFile(config, "set -g default-terminal \"screen\"\nset -g status off\n");
        std::string script = "cd " + shellQuote(home.path()) + " && " + veskInCleanEnvironment(sim, home) + " " +
                             args + "; echo \"vesk-exit=$?\"; sleep 3600";
        tmux({"-S", socket_, "-f", config, "new-session", "-d", "-x", "80", "-y", "24", script});
    }
    ~Pane() { tmux({"-S", socket_, "kill-server"}); }
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    // Wrapped lines come back joined (-J): without it tmux trims a space that
    // falls on a row's last cell, and where the warning wraps depends on the
    // length of the temporary directory's path.
    std::string capture() const { return tmux({"-S", socket_, "capture-pane", "-J", "-p", "-t", "0"}, true); }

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
    const std::string expected =
        warning(home) + "Successfully downloaded slurm.tgz to current working directory\nvesk-exit=0\n";
    EXPECT_NE(screen.find(expected), std::string::npos) << screen;
    EXPECT_EQ(screen.find("/s "), std::string::npos) << "the line is cleared:\n" << screen;
    EXPECT_EQ(home.readFile("slurm.tgz"), expectedTarball("slurm", kTarballSize));
}

}  // namespace
}  // namespace e2e
