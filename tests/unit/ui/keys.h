/*
 * Turns short names into the key messages that screens receive, so that a test can write a whole
 * session as a list of strings. Named keys come from a fixed table, other text becomes typed
 * characters, and pasted text differs from typed text only by a flag.
 */
#pragma once
// Key messages by the names key bindings use, for driving screens in tests.

#include <map>
#include <string>

#include "tui/msg.h"

namespace ui::testing {

/// "enter", "shift+tab", "ctrl+r", ... or the characters to type.
inline tui::KeyMsg key(const std::string& name) {
    using tui::KeyType;
    static const std::map<std::string, KeyType> types = {
        {"enter", KeyType::Enter},   {"esc", KeyType::Esc},          {"tab", KeyType::Tab},
        {"shift+tab", KeyType::ShiftTab}, {"up", KeyType::Up},       {"down", KeyType::Down},
        {"left", KeyType::Left},     {"right", KeyType::Right},      {"home", KeyType::Home},
        {"end", KeyType::End},       {"pgup", KeyType::PgUp},        {"pgdown", KeyType::PgDown},
        {"backspace", KeyType::Backspace}, {"delete", KeyType::Delete}, {"ctrl+c", KeyType::CtrlC},
        {"ctrl+z", KeyType::CtrlZ},  {"ctrl+r", KeyType::CtrlR},     {"ctrl+d", KeyType::CtrlD},
        {" ", KeyType::Space},       {"ctrl+@", KeyType::CtrlAt},    {"ctrl+f", KeyType::CtrlF},
    };
    // The match is exact and there is no error for an unknown name: "q" is typed as intended, but
    // a misspelt "entr" would be typed as four letters.
    auto it = types.find(name);
    return it != types.end() ? tui::KeyMsg::Type(it->second) : tui::KeyMsg::Runes(name);
}

inline tui::KeyMsg paste(std::string text) {
    tui::KeyMsg k = tui::KeyMsg::Runes(std::move(text));
    k.paste = true;
    return k;
}

}  // namespace ui::testing
