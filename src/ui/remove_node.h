#pragma once
// The remove-node chooser: the server's node names, one highlighted; Enter
// removes the highlighted node and fetches the list anew.

#include <string>
#include <vector>

#include "quarl/server.h"
#include "tui/cmd.h"
#include "ui/backend.h"

namespace ui {

class RemoveNodeModel {
public:
    tui::Cmd Init() { return {}; }
    /// Moves the highlight on up and down, with wrap-around; Enter removes.
    tui::Cmd Update(const tui::Msg& msg);
    std::string View() const;

    int Cursor() const { return cursor; }
    const std::vector<std::string>& Choices() const { return choices; }

private:
    friend RemoveNodeModel NewRemoveNodeModel(const quarl::Server&, BackendPtr);
    RemoveNodeModel(quarl::Server s, BackendPtr b) : server(std::move(s)), backend(std::move(b)) {}

    quarl::Server server;
    BackendPtr backend;
    int cursor = 0;
    std::vector<std::string> choices;
    bool fetchFailed = false;  // the only entry is the failure line, not a node
};

/// A chooser with the node names fetched, the first highlighted.
RemoveNodeModel NewRemoveNodeModel(const quarl::Server& server, BackendPtr backend = ServerBackend());

}  // namespace ui
