#pragma once
// The new-node form: ten inputs that describe a node to start.

#include <string>
#include <vector>

#include "quarl/error.h"
#include "quarl/records.h"
#include "tui/cmd.h"
#include "tui/msg.h"
#include "tui/text_input.h"

namespace ui {

class NewNodeModel {
public:
    int GetFocusIndex() const { return focusIndex; }
    int GetInputLength() const { return static_cast<int>(inputs.size()); }
    /// The record the inputs describe: numbers that do not parse count as 0,
    /// then CPUs of 0 or less become 1, MaxMemory below 1024 becomes 1024 and
    /// MinMemory above MaxMemory becomes MaxMemory.
    quarl::NewVM GetInputs() const;

    tui::Cmd Init();
    /// Moves the focus on tab, shift+tab, up, down and Enter, steps the cursor
    /// mode on ctrl+r, and gives every message to the inputs. A window-size
    /// message sets the rows the form may take.
    tui::Cmd Update(const tui::Msg& msg);
    /// The form; in a window too low for it, the rows around the focused
    /// input, so that it is always in sight.
    tui::Canvas View() const;

    /// Marks the form as sent: a line under it says so.
    void SetSubmitting(bool on);
    bool Submitting() const { return submitting; }

    const std::vector<tui::TextInput>& Inputs() const { return inputs; }
    int CursorMode() const { return cursorMode; }

private:
    friend NewNodeModel NewNodeForm();

    void nextNewNodeInput();
    void prevNewNodeInput();
    tui::Cmd updateInputs(const tui::Msg& msg);
    std::vector<tui::Canvas> lines() const;
    void keepFocusShown();

    std::vector<tui::TextInput> inputs;
    int focusIndex = 0;
    int cursorMode = 0;  // 0 blinking, 1 steady, 2 hidden
    bool submitting = false;
    int height = 0;  // rows of the window; 0: not known
    int top = 0;     // first row shown
};

/// An empty form with the focus on its first input.
NewNodeModel NewNodeForm();

/// True when `key` sends the form: Enter on its last input.
bool SendsForm(const NewNodeModel& form, const tui::KeyMsg& key);

/// What the screen says once the head node has answered the form.
std::string NewNodeOutcome(const quarl::Status& added);

/// The form's ten inputs, the first one focused.
std::vector<tui::TextInput> initTextInputs();

}  // namespace ui
