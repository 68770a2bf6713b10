#pragma once
// The remove-node chooser: the server's node names, one highlighted; Enter
// removes the highlighted node and fetches the list anew. The requests run
// on worker threads; the chooser shows that it waits for them.

#include <string>
#include <vector>

#include "quarl/server.h"
#include "tui/canvas.h"
#include "tui/cmd.h"
#include "ui/backend.h"

namespace ui {

class RemoveNodeModel {
public:
    /// Fetches the node names on a worker thread; the answer comes to Update.
    tui::Cmd Init() const;
    /// Moves the highlight on up and down, with wrap-around; Enter removes
    /// the highlighted node, then the list is fetched anew. While a request
    /// runs, Enter does nothing. A window-size message sets the rows that the
    /// entries may take, so that the highlighted one is always shown.
    tui::Cmd Update(const tui::Msg& msg);
    tui::Canvas View() const;
    /// Answers to a request still running are not taken any more.
    void Leave() { replies.Renew(); }

    int Cursor() const { return cursor; }
    const std::vector<std::string>& Choices() const { return choices; }
    /// True while a fetch or a removal runs.
    bool Busy() const { return busy; }

private:
    friend RemoveNodeModel NewRemoveNodeModel(const quarl::Server&, BackendPtr);
    RemoveNodeModel(quarl::Server s, BackendPtr b) : server(std::move(s)), backend(std::move(b)) {}
    void keepCursorShown();

    quarl::Server server;
    BackendPtr backend;
    tui::Replies replies;
    int cursor = 0;
    std::vector<std::string> choices;
    bool fetchFailed = false;  // the only entry is the failure line, not a node
    bool busy = true;          // a fetch runs from the start
    std::string removing;      // the node whose removal runs
    int height = 0;            // rows of the window; 0: not known
    int top = 0;               // first entry shown
};

/// A chooser fetching the node names; its Init starts the fetch.
RemoveNodeModel NewRemoveNodeModel(const quarl::Server& server, BackendPtr backend = ServerBackend());

}  // namespace ui
