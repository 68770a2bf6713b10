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

}  // namespace e2e
