#pragma once
// The information views: the node list and the profile configuration, shown
// as indented JSON in a scrolling area under a title bar.

#include <memory>
#include <mutex>
#include <string>

#include "quarl/server.h"
#include "tui/cmd.h"
#include "tui/viewport.h"
#include "ui/backend.h"

namespace ui {

class ViewModel {
public:
    tui::Cmd Init() { return {}; }
    bool Ready() const { return ready; }
    /// The first window-size message sizes the scrolling area (the window less
    /// six lines) and fills it; every message then goes to the area.
    tui::Cmd Update(const tui::Msg& msg);
    std::string View() const;

    /// The title bar: the "Rivlo Nodes" box and a hyphen line across the rest of the width.
    std::string headerView() const;
    /// The scroll-position box, a hyphen line before it.
    std::string footerView() const;

    const std::string& Content() const { return content; }
    const tui::Viewport& Area() const { return viewport; }

private:
    friend ViewModel NewNodeView(const quarl::Server&, BackendPtr);
    friend ViewModel NewProfileView(const quarl::Server&, BackendPtr);
    explicit ViewModel(quarl::Server s) : server(std::move(s)) {}

    quarl::Server server;
    std::string content;
    bool ready = false;
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();  // shared by every copy
    tui::Viewport viewport;
};

/// A node list view with the node list fetched.
ViewModel NewNodeView(const quarl::Server& server, BackendPtr backend = ServerBackend());
/// A profile view with the profiles fetched.
ViewModel NewProfileView(const quarl::Server& server, BackendPtr backend = ServerBackend());

}  // namespace ui
