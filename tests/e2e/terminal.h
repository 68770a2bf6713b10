#pragma once
// Driving vesk in a real terminal: tmux, run with its own server per test.

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {

/// `s` in single quotes, as one word for a POSIX shell.
std::string shellQuote(const std::string& s);

/// Runs tmux with `args`; its standard output when `output` is asked for. A
/// command that starts the tmux server must not capture: the server would
/// keep the pipe open.
std::string tmux(const std::vector<std::string>& args, bool output = false);

/// The shell words that start vesk in a clean environment: the account
/// wrapper with `home`'s files, the simulator's address, and a sanitizer
/// build's settings (vesk runs with the wrapper preloaded ahead of the runtime).
std::string veskInCleanEnvironment(const Sim& sim, const Home& home);

/// A tmux server of its own in `dir` (its socket and configuration), with one
/// pane of `width` x `height` cells running `script` in a shell. Killed by the
/// destructor.
class TmuxPane {
public:
    TmuxPane(const std::string& dir, const std::string& script, int width, int height);
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    std::string Capture() const;
    std::vector<std::string> Lines() const;
    /// Keys by tmux's names ("Enter", "Escape", "C-c") or characters, sent one at a time.
    void Keys(const std::vector<std::string>& keys) const;
    void Resize(int width, int height) const;
    /// Sends `bytes` to the program as they are, as a terminal would send them.
    void Bytes(const std::string& bytes) const;
    /// A press of the left button at cell (`x`, `y`), then its release, as a
    /// terminal reports them in its original mouse protocol.
    void Click(int x, int y) const;
    /// Whether the program has the terminal report the mouse.
    bool MouseReported() const;
    /// The process the pane's shell is running now, or -1.
    int ChildPid() const;
    /// Polls the pane for 10 s until it shows `text` (or, with `present` false, no longer does).
    bool WaitFor(const std::string& text, bool present = true) const;

private:
    std::string socket_;
};

}  // namespace e2e
