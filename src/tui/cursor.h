#pragma once
// The text cursor of an input: blinking, steady or hidden.

#include <chrono>
#include <string>
#include <string_view>

#include "tui/cmd.h"
#include "tui/style.h"

namespace tui {

enum class CursorMode { Blink, Static, Hide };

/// The tick that toggles a blinking cursor; only the cursor `id` takes it,
/// and only while `tag` is its latest.
struct BlinkMsg {
    int id = 0;
    int tag = 0;
};

/// Starts the blinking of every focused cursor in blink mode that is not blinking yet.
struct InitialBlinkMsg {};

/// The command that starts cursors blinking.
Cmd Blink();

class Cursor {
public:
    static constexpr std::chrono::milliseconds kBlinkInterval{530};

    Cursor();

    /// Handles the cursor's own blink messages.
    Cmd Update(const Msg& msg);

    void Focus();
    void Blur();
    bool Focused() const { return focus_; }

    /// Sets the mode; a blinking cursor starts blinking with its next update.
    void SetMode(CursorMode mode);
    CursorMode Mode() const { return mode_; }

    /// Shows the cursor now and restarts the blinking from there.
    Cmd Reset();
    /// Starts the blinking when it should blink and no blink is pending.
    Cmd Start();

    /// True when the cursor is drawn at this moment.
    bool Visible() const { return focus_ && mode_ != CursorMode::Hide && !off_; }

    /// The character `ch` under the cursor: reversed when the cursor shows,
    /// else in `plain`.
    Canvas View(std::string_view ch, const Style& plain) const;

    int id() const { return id_; }

private:
    Cmd next();

    int id_;
    int tag_ = 0;
    bool pending_ = false;
    bool focus_ = false;
    bool off_ = false;  // in the dark half of a blink
    CursorMode mode_ = CursorMode::Blink;
};

}  // namespace tui
