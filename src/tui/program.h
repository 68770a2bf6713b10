#pragma once
// The loop that runs a model in the terminal: one thread waits on input,
// resizes and the next timer together, hands each message to Update, runs the
// commands, and draws what View returns in the alternate screen.

#include <concepts>
#include <expected>
#include <functional>
#include <string>

#include "tui/canvas.h"
#include "tui/cmd.h"
#include "tui/msg.h"
#include "tui/terminal.h"

namespace tui {

/// A model: a value with Init, Update (changing it, giving at most one
/// command) and View (the whole screen as a grid of cells).
template <class M>
concept Model = requires(M& m, const M& cm, const Msg& msg) {
    { m.Init() } -> std::same_as<Cmd>;
    { m.Update(msg) } -> std::same_as<Cmd>;
    { cm.View() } -> std::convertible_to<Canvas>;
};

/// The loop's view of a model.
struct ModelRef {
    std::function<Cmd()> init;
    std::function<Cmd(const Msg&)> update;
    std::function<Canvas()> view;
};

struct RunOptions {
    /// The terminal to take over. With `mouse`, the model gets `MouseMsg`s
    /// for presses and the wheel; reporting is turned off again on every way out.
    TerminalOptions terminal{};
    /// Called, once the terminal is back, when workers that did not stop in
    /// time make the run end the process itself (status 0, or 1 after a
    /// failure) instead of returning: the last moment to write (and flush)
    /// what was held.
    std::function<void()> beforeExit;
};

/// Runs `model` until a quit command. Fails, with the reason, when the
/// terminal cannot be taken over (nothing is changed then) or when the model
/// throws. The terminal is given back as it was on every way out, including
/// signals that end the process and crashes, after which the process ends by
/// the signal; a terminal that hangs up ends the run as quit does. At the
/// end the workers are asked to stop; when some are still running after a
/// short wait, the process ends at once (see `RunOptions::beforeExit`).
std::expected<void, std::string> RunModel(const ModelRef& model, RunOptions options = {});

template <Model M>
std::expected<void, std::string> Run(M& model, RunOptions options = {}) {
    return RunModel({[&] { return model.Init(); }, [&](const Msg& msg) { return model.Update(msg); },
                     [&] { return Canvas(model.View()); }},
                    options);
}

/// Gives `msg` to `model`, then each message that the commands it gets back
/// send at once, as the loop would (timers are not run), then the messages of
/// its worker commands, whose work runs here, in order. True when a quit
/// command came back.
template <Model M>
bool Deliver(M& model, const Msg& msg) {
    Immediate next = RunImmediate(model.Update(msg));
    bool quit = next.quit;
    for (const Msg& m : next.messages) quit = Deliver(model, m) || quit;
    for (const Cmd& work : next.works) quit = Deliver(model, work.make()) || quit;
    return quit;
}

}  // namespace tui
