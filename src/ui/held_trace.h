#pragma once
// Request traces of a full-screen program: held in memory while the screen
// is up, from any thread, and written out once the terminal is back, so that
// they never draw over the screen and no two workers write to one stream at once.

#include <functional>

#include "quarl/server.h"
#include "ui/backend.h"

namespace ui {

struct HeldTracing {
    quarl::Server server;          ///< the server without a trace stream of its own
    BackendPtr backend;            ///< traces every request into the held buffer
    std::function<void()> release;  ///< writes what was held to the trace stream; later lines are dropped
};

/// When `server` traces, its requests through `backend` are traced into a
/// buffer that `release` writes to the server's trace stream; otherwise
/// both are returned as they are and `release` does nothing.
HeldTracing HoldTrace(const quarl::Server& server, BackendPtr backend);

}  // namespace ui
