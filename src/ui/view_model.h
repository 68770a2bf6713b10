#pragma once
// The information views: the node list and the profile configuration, shown
// as indented JSON in a scrolling area under a title bar.

#include <string>

#include "quarl/server.h"
#include "tui/cmd.h"
#include "tui/viewport.h"
#include "ui/backend.h"

namespace ui {

class ViewModel {
public:
    /// Fetches the content on a worker thread; its answer comes to Update.
    tui::Cmd Init() const;
    /// True once the area is sized and holds the fetched content.
    bool Ready() const { return ready; }
    /// A window-size message sizes the scrolling area (the window less six
    /// lines); the fetch's answer fills it; every message then goes to the area.
    tui::Cmd Update(const tui::Msg& msg);
    /// "\nFetching node info..." until the content has arrived and the area is sized.
    tui::Canvas View() const;
    /// Answers to a fetch still running are not taken any more.
    void Leave() { replies.Renew(); }

    /// The title bar: the "Rivlo Nodes" box and a hyphen line across the rest of the width.
    tui::Canvas headerView() const;
    /// The scroll-position box, a hyphen line before it.
    tui::Canvas footerView() const;

    const std::string& Content() const { return content; }
    const tui::Viewport& Area() const { return viewport; }

    /// What a view shows once its fetch has answered.
    using Fetch = std::string (*)(const quarl::Server&, const Backend&);

private:
    friend ViewModel NewNodeView(const quarl::Server&, BackendPtr);
    friend ViewModel NewProfileView(const quarl::Server&, BackendPtr);
    ViewModel(quarl::Server s, BackendPtr b, Fetch f) : server(std::move(s)), backend(std::move(b)), fetch(f) {}
    void fill();

    quarl::Server server;
    BackendPtr backend;
    Fetch fetch;
    tui::Replies replies;
    std::string content;
    bool loaded = false;  // the fetch has answered
    bool sized = false;   // a window size has arrived
    bool ready = false;
    tui::Viewport viewport;
};

/// A node list view; its Init fetches the node list.
ViewModel NewNodeView(const quarl::Server& server, BackendPtr backend = ServerBackend());
/// A profile view; its Init fetches the profiles.
ViewModel NewProfileView(const quarl::Server& server, BackendPtr backend = ServerBackend());

}  // namespace ui
