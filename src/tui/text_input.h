#pragma once
// A one-line text input: prompt, placeholder, character limit, a visible
// width with sideways scrolling, and a check that refuses keystrokes.

#include <functional>
#include <optional>
#include <string>

#include "tui/cmd.h"
#include "tui/cursor.h"
#include "tui/key_binding.h"
#include "tui/style.h"

namespace tui {

struct TextInputKeyMap {
    KeyBinding CharacterForward{{"right", "ctrl+f"}};
    KeyBinding CharacterBackward{{"left", "ctrl+b"}};
    KeyBinding WordForward{{"alt+right", "ctrl+right", "alt+f"}};
    KeyBinding WordBackward{{"alt+left", "ctrl+left", "alt+b"}};
    KeyBinding DeleteWordBackward{{"alt+backspace", "ctrl+w"}};
    KeyBinding DeleteWordForward{{"alt+delete", "ctrl+delete", "alt+d"}};
    KeyBinding DeleteAfterCursor{{"ctrl+k"}};
    KeyBinding DeleteBeforeCursor{{"ctrl+u"}};
    KeyBinding DeleteCharacterBackward{{"backspace", "ctrl+h"}};
    KeyBinding DeleteCharacterForward{{"delete", "ctrl+d"}};
    KeyBinding LineStart{{"home", "ctrl+a"}};
    KeyBinding LineEnd{{"end", "ctrl+e"}};
};

/// The check run on the whole text before an insertion is accepted: an error
/// text refuses it.
using Validator = std::function<std::optional<std::string>(const std::string&)>;

class TextInput {
public:
    std::string Prompt = "> ";
    std::string Placeholder;
    int CharLimit = 0;  ///< most characters the text may hold; 0 for no limit
    int Width = 0;      ///< cells the text is shown in; 0 for the whole text
    Validator Validate;
    Style PromptStyle;
    Style TextStyle;
    Style PlaceholderStyle = Style().Faint();
    TextInputKeyMap KeyMap;

    /// Edits the text with a key or paste while focused; ignores everything while not.
    Cmd Update(const Msg& msg);
    /// One row: the prompt, then the text (or the placeholder) with the
    /// cursor, filled to `Width` cells.
    Canvas View() const;

    void Focus();
    void Blur();
    bool Focused() const { return cursor_.Focused(); }
    void SetCursorMode(CursorMode mode) { cursor_.SetMode(mode); }
    CursorMode GetCursorMode() const { return cursor_.Mode(); }
    const Cursor& GetCursor() const { return cursor_; }

    std::string Value() const;
    /// Replaces the text (cut to the limit, checked like an insertion) and puts the cursor at its end.
    void SetValue(const std::string& text);
    int Position() const { return static_cast<int>(pos_); }
    void SetPosition(int pos);
    /// The last check's error, kept and shown nowhere.
    const std::optional<std::string>& Err() const { return err_; }

private:
    bool handleKey(const KeyMsg& key);
    void insert(std::u32string runes);
    void erase(std::size_t from, std::size_t to);
    std::size_t wordStartBefore(std::size_t pos) const;
    std::size_t wordEndAfter(std::size_t pos) const;
    void fit();
    Canvas placeholderView() const;

    std::u32string value_;
    std::size_t pos_ = 0;
    std::size_t offset_ = 0;       // first rune shown
    std::size_t offsetRight_ = 0;  // one past the last rune shown
    std::optional<std::string> err_;
    Cursor cursor_;
};

}  // namespace tui
