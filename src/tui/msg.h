#pragma once
// Messages: what a model's Update receives. Any copyable value can be a
// message; the runtime sends keys and window sizes, widgets send their own.

#include <any>
#include <concepts>
#include <string>
#include <type_traits>

namespace tui {

class Msg {
public:
    Msg() = default;
    template <class T>
        requires(!std::same_as<std::decay_t<T>, Msg>)
    Msg(T value) : value_(std::move(value)) {}  // NOLINT: any value converts to a message

    /// The message as a `T`, or null when it is something else.
    template <class T>
    const T* As() const {
        return std::any_cast<T>(&value_);
    }
    template <class T>
    bool Is() const {
        return As<T>() != nullptr;
    }
    bool empty() const { return !value_.has_value(); }

private:
    std::any value_;
};

enum class KeyType {
    Runes,  ///< typed characters, in `KeyMsg::text`
    Space,
    Enter,
    Esc,
    Tab,
    ShiftTab,
    Backspace,
    Delete,
    Insert,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDown,
    CtrlUp,
    CtrlDown,
    CtrlLeft,
    CtrlRight,
    CtrlHome,
    CtrlEnd,
    CtrlDelete,
    CtrlAt,  ///< NUL
    CtrlA,
    CtrlB,
    CtrlC,
    CtrlD,
    CtrlE,
    CtrlF,
    CtrlG,
    CtrlH,
    // ctrl+i is Tab and ctrl+m is Enter.
    CtrlJ,
    CtrlK,
    CtrlL,
    CtrlN,
    CtrlO,
    CtrlP,
    CtrlQ,
    CtrlR,
    CtrlS,
    CtrlT,
    CtrlU,
    CtrlV,
    CtrlW,
    CtrlX,
    CtrlY,
    CtrlZ,
    CtrlBackslash,
    CtrlCloseBracket,
    CtrlCaret,
    CtrlUnderscore,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Unknown,
};

/// A key press, or a paste of text.
struct KeyMsg {
    KeyType type = KeyType::Runes;
    std::string text;    ///< UTF-8 characters for Runes (and " " for Space)
    bool alt = false;    ///< pressed with alt (or after a lone Esc)
    bool paste = false;  ///< text that arrived as a bracketed paste

    /// The key's name as key bindings spell it: "enter", "shift+tab",
    /// "ctrl+c", "alt+b", " " for space, the characters themselves for runes.
    std::string String() const;

    static KeyMsg Type(KeyType t) { return KeyMsg{t, t == KeyType::Space ? " " : "", false, false}; }
    static KeyMsg Runes(std::string text) { return KeyMsg{KeyType::Runes, std::move(text), false, false}; }
};

/// The terminal's size in cells; sent when the run starts and after every resize.
struct WindowSizeMsg {
    int Width = 0;
    int Height = 0;
};

/// What the mouse did. Only presses are reported: a click is its press.
enum class MouseAction { Left, Middle, Right, WheelUp, WheelDown };

/// A mouse press at cell (`X`, `Y`), 0-based from the top left. Sent only
/// to a model run with mouse reporting asked for (`RunOptions::mouse`).
struct MouseMsg {
    MouseAction action = MouseAction::Left;
    int X = 0;
    int Y = 0;
};

/// The message that ends the loop; see `Quit()`.
struct QuitMsg {};

}  // namespace tui
