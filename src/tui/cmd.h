#pragma once
// Commands: what a model's Init and Update hand back to the loop. They are
// values describing deferred work; the loop runs them on its own thread.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "tui/msg.h"

namespace tui {

class Cmd {
public:
    enum class Kind { None, Quit, Send, Tick, Batch };
    using Make = std::function<Msg()>;

    Cmd() = default;  ///< no command

    Kind kind() const { return kind_; }
    explicit operator bool() const { return kind_ != Kind::None; }

    /// Tick: how long after it was issued the message is made.
    std::chrono::milliseconds delay() const { return delay_; }
    /// Send and Tick: makes the message to deliver.
    Msg make() const { return make_ ? make_() : Msg(); }
    /// Batch: the commands it groups.
    const std::vector<Cmd>& commands() const;

    friend Cmd Quit();
    friend Cmd Send(Make make);
    friend Cmd Tick(std::chrono::milliseconds after, Make make);
    friend Cmd Batch(std::vector<Cmd> cmds);

private:
    Kind kind_ = Kind::None;
    std::chrono::milliseconds delay_{0};
    Make make_;
    std::shared_ptr<const std::vector<Cmd>> batch_;
};

/// Ends the loop; the run then returns without failure.
Cmd Quit();
/// Delivers the message that `make` returns, right after the current update.
Cmd Send(Cmd::Make make);
/// Delivers the message that `make` returns once `after` has passed.
Cmd Tick(std::chrono::milliseconds after, Cmd::Make make);
/// Runs the commands together; empty ones are dropped, and none is left when all are empty.
Cmd Batch(std::vector<Cmd> cmds);

/// What running a command at once gives, timers aside: the messages of its
/// Send parts and whether it quits.
struct Immediate {
    std::vector<Msg> messages;
    std::vector<Cmd> ticks;
    bool quit = false;
};
Immediate RunImmediate(const Cmd& cmd);

}  // namespace tui
