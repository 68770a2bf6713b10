#pragma once
// Request traces of a full-screen program. Workers trace at once, so every
// line goes through one lock and comes out whole. While the screen is up a
// trace that would draw over it (standard error on the same terminal) is
// held in memory and written once the terminal is back; a trace that goes
// elsewhere (standard error redirected to a file) is written as it comes.

#include <cstddef>
#include <functional>

#include "quarl/server.h"
#include "ui/backend.h"

namespace ui {

/// How much of a held trace is kept: past it the oldest lines are dropped.
inline constexpr std::size_t kHeldTraceBytes = 4 << 20;

struct HeldTracing {
    quarl::Server server;          ///< the server without a trace stream of its own
    BackendPtr backend;            ///< traces every request, whole lines, through one lock
    std::function<void()> release;  ///< ends the trace: writes what was held; later lines are dropped
};

/// When `server` traces, its requests through `backend` are traced under one
/// lock: held in a buffer that `release` writes to the server's trace stream
/// under a heading line when `sharesScreen`, else written to it as they come.
/// Without a trace both are returned as they are and `release` does nothing.
HeldTracing HoldTrace(const quarl::Server& server, BackendPtr backend, bool sharesScreen = true);

}  // namespace ui
