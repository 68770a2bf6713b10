#pragma once
// The terminal taken over for the loop: alternate screen, raw keys, keypad
// decoding, bracketed paste, and drawing a grid of cells. Only the runtime uses it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tui/canvas.h"
#include "tui/color.h"
#include "tui/msg.h"

namespace tui {

/// How to take the terminal over, and what the caller knows of its process:
/// the terminal layer looks at neither the environment nor the descriptors
/// to decide.
struct TerminalOptions {
    /// Report mouse presses and the wheel. Off by default, as a terminal that
    /// reports the mouse no longer selects text with it.
    bool mouse = false;
    bool inIsTerminal = false;   ///< standard input is a terminal
    bool outIsTerminal = false;  ///< standard output is a terminal
    std::optional<std::string> term;     ///< TERM, the terminal's type
    std::optional<std::string> noColor;  ///< NO_COLOR: set and not empty, no colours are drawn
};

/// The mouse message for a curses mouse event with button state `buttons`
/// at (`x`, `y`); nullopt for what is not reported (releases, motion).
std::optional<MouseMsg> DecodeMouse(int x, int y, std::uint64_t buttons);

class Terminal {
public:
    /// Takes over the terminal on standard input and output, or says why it cannot.
    static std::expected<std::unique_ptr<Terminal>, std::string> Open(TerminalOptions options = {});
    /// Gives the terminal back as it was.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    WindowSizeMsg Size() const;
    ColorProfile Profile() const { return profile_; }

    /// Waits for input, a resize or a `Wake`, at most `timeout` (none: without limit).
    void Wait(std::optional<std::chrono::milliseconds> timeout);
    /// True once a `Wait` found the terminal hung up or its input at its
    /// end: nothing will come from it any more.
    bool Closed() const { return closed_; }
    /// Ends a `Wait` now, or the next one at once. Safe from any thread while
    /// the terminal is open.
    void Wake() const;
    /// The input waiting, decoded: key messages, and mouse messages when
    /// the mouse is reported, in the order they came.
    std::vector<Msg> ReadInput();
    /// The new size when the window was resized since the last call.
    std::optional<WindowSizeMsg> TakeResize();

    /// Shows `view` from the top left corner, cut to the window; the rest of the window is blank.
    void Draw(const Canvas& view);

    struct State;  ///< the curses screen and what is kept to give the terminal back

private:
    Terminal() = default;
    void noteHangUp(short revents);
    std::unique_ptr<State> state_;
    ColorProfile profile_ = ColorProfile::None;
    bool closed_ = false;
};

}  // namespace tui
