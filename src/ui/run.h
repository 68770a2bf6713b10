#pragma once
// The entry from the command layer into the Rivlo TUI.

#include <chrono>

#include "quarl/error.h"
#include "quarl/server.h"

namespace ui {

/// Runs the main menu in the terminal's alternate screen until the user quits.
/// Fails, leaving the terminal as it was, when the UI cannot run (for example
/// when standard input is not a terminal); the error's text says why.
quarl::Status RunMainMenu(const quarl::Server& server);

/// Runs the dashboard in the terminal's alternate screen until the user
/// quits; `refresh` 0 refreshes only on request; `readOnly` turns off every
/// action that changes the server. Fails, leaving the terminal as it was,
/// when the UI cannot run; the error's text says why.
quarl::Status RunDashboard(const quarl::Server& server, std::chrono::milliseconds refresh, bool readOnly = false);

}  // namespace ui
