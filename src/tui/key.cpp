/*
 * Gives each key message the name that key bindings are compared with, such as "ctrl+c" or
 * "alt+x", by using the key's type as an index into a table of names.
 */
#include <array>

#include "tui/msg.h"

namespace tui {
namespace {

constexpr std::array kNames = {
    "runes",    "space",      "enter",     "esc",       "tab",         "shift+tab",  "backspace", "delete",
    "insert",   "up",         "down",      "left",      "right",       "home",       "end",       "pgup",
    "pgdown",   "ctrl+up",    "ctrl+down", "ctrl+left", "ctrl+right",  "ctrl+home",  "ctrl+end",  "ctrl+delete",
    "ctrl+@",   "ctrl+a",     "ctrl+b",    "ctrl+c",    "ctrl+d",      "ctrl+e",     "ctrl+f",    "ctrl+g",
    "ctrl+h",   "ctrl+j",     "ctrl+k",    "ctrl+l",    "ctrl+n",      "ctrl+o",     "ctrl+p",    "ctrl+q",
    "ctrl+r",   "ctrl+s",     "ctrl+t",    "ctrl+u",    "ctrl+v",      "ctrl+w",     "ctrl+x",    "ctrl+y",
    "ctrl+z",   "ctrl+\\",    "ctrl+]",    "ctrl+^",    "ctrl+_",      "f1",         "f2",        "f3",
    "f4",       "f5",         "f6",        "f7",        "f8",          "f9",         "f10",       "f11",
    "f12",      "unknown",
};
// This checks the number of names, not their order: two swapped entries would still compile and
// give each other's names.
static_assert(kNames.size() == static_cast<std::size_t>(KeyType::Unknown) + 1);

}  // namespace

std::string KeyMsg::String() const {
    std::string name = alt ? "alt+" : "";
    if (type == KeyType::Runes) {
        // The brackets keep a pasted "q" from having the same name as a typed one.
        if (paste) return name + "[" + text + "]";
        return name + text;
    }
    if (type == KeyType::Space) return name + " ";
    return name + kNames[static_cast<std::size_t>(type)];
}

}  // namespace tui
