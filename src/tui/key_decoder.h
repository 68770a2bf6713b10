#pragma once
// Turns the terminal's input, as the curses layer delivers it (characters,
// and codes for keys it recognised), into key messages: control characters
// become ctrl keys, Esc before a typed character means alt, and a bracketed paste becomes
// one message holding the pasted text.

#include <map>
#include <string>
#include <vector>

#include "tui/msg.h"

namespace tui {

/// One unit of input: a character, or (when `isKeyCode`) a key code.
struct InputEvent {
    bool isKeyCode = false;
    int code = 0;
};

/// The key for one typed character: controls as ctrl keys, Esc, Enter, Tab,
/// Backspace (DEL), Space, anything else as typed text.
KeyMsg DecodeChar(char32_t c);

class KeyDecoder {
public:
    /// `keyCodes` gives the key of each key code; `pasteStart` and `pasteEnd`
    /// are the codes that open and close a bracketed paste. Unknown codes are dropped.
    KeyDecoder(std::map<int, KeyMsg> keyCodes, int pasteStart, int pasteEnd);

    /// Takes one event; appends the keys it completes to `out`.
    void Feed(const InputEvent& event, std::vector<KeyMsg>& out);
    /// No more input is waiting: an Esc held back to see whether a key follows is sent alone.
    void Flush(std::vector<KeyMsg>& out);

private:
    void emit(KeyMsg key, std::vector<KeyMsg>& out);

    std::map<int, KeyMsg> keyCodes_;
    int pasteStart_;
    int pasteEnd_;
    bool escPending_ = false;
    bool pasting_ = false;
    std::string pasted_;
};

}  // namespace tui
