#pragma once
// Commands: what a model's Init and Update hand back to the loop. They are
// values describing deferred work; the loop runs them on its own thread,
// except Work, whose function runs on a worker thread.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "tui/msg.h"

namespace tui {

class Cmd {
public:
    enum class Kind { None, Quit, Send, Tick, Batch, Work };
    using Make = std::function<Msg()>;
    /// Work that ends early, as failed, when `stop` is requested.
    using Stoppable = std::function<Msg(std::stop_token stop)>;
    /// The message for work that threw, from the exception's text.
    using Failed = std::function<Msg(std::string what)>;

    Cmd() = default;  ///< no command

    Kind kind() const { return kind_; }
    explicit operator bool() const { return kind_ != Kind::None; }

    /// Tick: how long after it was issued the message is made.
    std::chrono::milliseconds delay() const { return delay_; }
    /// Send, Tick and Work: makes the message to deliver.
    Msg make() const;
    /// Batch: the commands it groups.
    const std::vector<Cmd>& commands() const;
    /// Work: what it does, named so that a newer one of the same name
    /// supersedes it; empty when work of this kind may run side by side.
    const std::string& workKind() const { return workKind_; }
    /// Work: does it and gives its message; an exception that escapes the
    /// work becomes its failure message.
    Msg runWork(std::stop_token stop) const;

    friend Cmd Quit();
    friend Cmd Send(Make make);
    friend Cmd Tick(std::chrono::milliseconds after, Make make);
    friend Cmd Batch(std::vector<Cmd> cmds);
    friend Cmd Work(Make work);
    friend Cmd Work(std::string kind, Stoppable work, Failed failed);

private:
    Kind kind_ = Kind::None;
    std::chrono::milliseconds delay_{0};
    Make make_;
    std::string workKind_;
    Stoppable work_;
    Failed failed_;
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

/// Runs `work` on a thread of its own and delivers the message it returns to
/// Update, on the loop's thread, like any other message. The loop does not
/// wait for it: keys, timers and quitting go on meanwhile, and work still
/// running when the loop ends is abandoned (its message is dropped).
///
/// `work` must be self-contained: it captures copies (or shared, unchanging
/// data), never the model or references into it, and touches no widget or
/// terminal. An exception that escapes it arrives as a `WorkFailedMsg`.
Cmd Work(Cmd::Make work);

/// Work of a `kind` ("nodes", "detail"): at most one of each kind runs.
/// Starting one asks the one still running to stop (`stop` is requested; a
/// request under way ends) and drops its message. An exception that escapes
/// `work` is delivered as the message `failed` makes of its text, or as a
/// `WorkFailedMsg` when `failed` is empty. When the loop ends, every worker
/// is asked to stop.
Cmd Work(std::string kind, Cmd::Stoppable work, Cmd::Failed failed = {});

/// Work that threw, when it names no message of its own for that.
struct WorkFailedMsg {
    std::string text;
};

/// The answer of a worker command that was addressed with `Replies`.
struct ReplyMsg {
    std::weak_ptr<const int> to;
    Msg msg;
};

/// The identity of one screen as the receiver of its worker commands'
/// answers. A screen holds one; copies of the screen share it. Answers are
/// taken only by the identity that issued the work, so an answer for a
/// screen that was replaced (a new screen has a new identity) or left
/// (`Renew`) is dropped. The loop drops answers whose identity no longer
/// exists before delivering them.
class Replies {
public:
    Replies() : id_(std::make_shared<const int>(0)) {}

    /// A worker command whose message comes back addressed to this identity.
    Cmd Work(Cmd::Make work) const;
    /// The worker's message when `msg` is an answer addressed to this
    /// identity, else null.
    const Msg* Take(const Msg& msg) const;
    /// A new identity: answers to work issued before are no longer taken.
    void Renew() { id_ = std::make_shared<const int>(0); }

private:
    std::shared_ptr<const int> id_;
};

/// What running a command at once gives, timers aside: the messages of its
/// Send parts and whether it quits.
struct Immediate {
    std::vector<Msg> messages;
    std::vector<Cmd> ticks;
    std::vector<Cmd> works;  ///< not run: the caller decides when
    bool quit = false;
};
Immediate RunImmediate(const Cmd& cmd);

}  // namespace tui
