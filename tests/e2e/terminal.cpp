/*
 * Runs tmux as a child process to start a program in a terminal pane, send it input and read its
 * screen. The pane's methods are short tmux client calls that find their own server through
 * socket_, so the constructor's new-session call has to come first. Waiting is done by polling
 * Capture until the text appears or disappears.
 */
#include "e2e/terminal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "e2e/harness.h"

namespace e2e {

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    // A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string tmux(const std::vector<std::string>& args, bool output) {
    int out[2];
    // Close-on-exec keeps the pipe's own descriptors out of tmux; only the copy that dup2 puts on
    // standard output survives the exec.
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
    // The parent must close its write end, or the read loop below would never see the end of the
    // output.
    close(out[1]);
    std::string text;
    char buf[4096];
    // Reads to the end before waiting for the child, since tmux could block on a full pipe and
    // never exit.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return text;
}

std::string veskInCleanEnvironment(const Sim& sim, const Home& home) {
    // $TERM stays unexpanded here; the shell in the pane fills in its own value before env -i
    // clears the environment.
    std::string words = "env -i TERM=\"$TERM\" LANG=C.UTF-8 PATH=/usr/bin:/bin LD_PRELOAD=" +
                        shellQuote(nssWrapperPath()) + " NSS_WRAPPER_PASSWD=" + shellQuote(home.passwdFile()) +
                        " NSS_WRAPPER_GROUP=" + shellQuote(home.groupFile()) +
                        " QUARL_ADDRESS=127.0.0.1 QUARL_PORT=" + std::to_string(sim.port());
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) words += std::string(" ") + name + "=" + shellQuote(value);
    return words + " " + shellQuote(VESK_BIN);
}

TmuxPane::TmuxPane(const std::string& dir, const std::string& script, int width, int height)
    : socket_(dir + "/tmux.sock") {
    const std::string config = dir + "/tmux.conf";
    // With the status line off, the program gets the full height; a zero escape-time passes a lone
    // Escape on without delay.
    writeFile(config, "set -g default-terminal \"screen-256color\"\nset -g escape-time 0\nset -g status off\n");
    tmux({"-S", socket_, "-f", config, "new-session", "-d", "-x", std::to_string(width), "-y",
          std::to_string(height), script});
}

TmuxPane::~TmuxPane() { tmux({"-S", socket_, "kill-server"}); }

std::string TmuxPane::Capture() const { return tmux({"-S", socket_, "capture-pane", "-p", "-t", "0"}, true); }

std::vector<std::string> TmuxPane::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Capture());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void TmuxPane::Keys(const std::vector<std::string>& keys) const {
    // One key per call: an Escape sent together with what follows would
    // reach the program as one alt+key sequence.
    for (const std::string& key : keys) tmux({"-S", socket_, "send-keys", "-t", "0", key});
}

void TmuxPane::Resize(int width, int height) const {
    tmux({"-S", socket_, "resize-window", "-t", "0", "-x", std::to_string(width), "-y", std::to_string(height)});
}

void TmuxPane::Bytes(const std::string& bytes) const {
    tmux({"-S", socket_, "send-keys", "-t", "0", "-l", bytes});
}

void TmuxPane::Click(int x, int y) const {
    // ESC [ M, then the button, column and line, each offset by 32 (cells from 1).
    auto cell = [](int n) { return static_cast<char>(32 + n); };
    // Button code 0 is the press and 3 the release. A click at x=4, y=2 sends the bytes 32, 37, 35
    // after the prefix.
    Bytes(std::string("\x1b[M") + cell(0) + cell(x + 1) + cell(y + 1));
    Bytes(std::string("\x1b[M") + cell(3) + cell(x + 1) + cell(y + 1));
}

bool TmuxPane::MouseReported() const {
    return tmux({"-S", socket_, "display-message", "-p", "-t", "0", "#{mouse_any_flag}"}, true).starts_with("1");
}

int TmuxPane::ChildPid() const {
    const std::string shell = tmux({"-S", socket_, "display-message", "-p", "-t", "0", "#{pane_pid}"}, true);
    const int pid = std::atoi(shell.c_str());
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    // Stays -1 when the shell has no child or the file cannot be opened.
    int child = -1;
    children >> child;
    return child;
}

bool TmuxPane::WaitFor(const std::string& text, bool present) const {
    using namespace std::chrono_literals;
    auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        if ((Capture().find(text) != std::string::npos) == present) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

}  // namespace e2e
