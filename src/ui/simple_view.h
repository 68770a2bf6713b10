#pragma once
// The message screen: one status text until Esc.

#include <string>

#include "tui/canvas.h"
#include "tui/cmd.h"

namespace ui {

class SimpleViewModel {
public:
    explicit SimpleViewModel(std::string s) : status(std::move(s)) {}

    tui::Cmd Init() { return {}; }
    tui::Cmd Update(const tui::Msg&) { return {}; }
    tui::Canvas View() const { return tui::Canvas::FromText(status + "\n\nPress Esc to return to the main menu"); }

private:
    std::string status;
};

/// A message screen showing `status`.
inline SimpleViewModel NewSimpleViewModel(std::string status) { return SimpleViewModel(std::move(status)); }

}  // namespace ui
