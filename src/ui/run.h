#pragma once
// The entry from the command layer into the Rivlo TUI.

#include <chrono>
#include <optional>
#include <string>

#include "quarl/error.h"
#include "quarl/server.h"

namespace ui {

/// The process's terminal as a full-screen program takes it over, told by
/// the caller.
struct Screen {
    bool inIsTerminal = false;
    bool outIsTerminal = false;
    /// Standard error is a terminal too, the one the screen is drawn on: the
    /// request trace is held until the terminal is back. Otherwise it goes
    /// to standard error as it comes.
    bool errIsTerminal = false;
    std::optional<std::string> term;     ///< TERM
    std::optional<std::string> noColor;  ///< NO_COLOR
};

/// Runs the main menu in the terminal's alternate screen until the user quits.
/// Fails, leaving the terminal as it was, when the UI cannot run (for example
/// when standard input is not a terminal); the error's text says why. The
/// server's trace goes where `Screen::errIsTerminal` says.
quarl::Status RunMainMenu(const quarl::Server& server, const Screen& screen);

/// Runs the dashboard in the terminal's alternate screen until the user
/// quits; `refresh` 0 refreshes only on request; `readOnly` turns off every
/// action that changes the server. Fails, leaving the terminal as it was,
/// when the UI cannot run; the error's text says why. The server's trace
/// goes where `Screen::errIsTerminal` says.
quarl::Status RunDashboard(const quarl::Server& server, std::chrono::milliseconds refresh, const Screen& screen,
                           bool readOnly = false);

}  // namespace ui
