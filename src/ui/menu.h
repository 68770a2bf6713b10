#pragma once
// The main menu: the list of the five entries, the screens they open, and
// the routing of every message to the screen or list that takes it.

#include <optional>
#include <string>
#include <vector>

#include "quarl/server.h"
#include "tui/canvas.h"
#include "tui/cmd.h"
#include "tui/list.h"
#include "ui/backend.h"
#include "ui/new_node.h"
#include "ui/remove_node.h"
#include "ui/simple_view.h"
#include "ui/view_model.h"

namespace ui {

/// The screen showing.
enum class sessionState { mainMenu = 0, listNodes = 1, newNode = 2, rmNode = 3, statusMessage = 4, viewProfiles = 5 };

/// A menu entry; for the entries that open a screen `id` is that screen's state.
struct item {
    std::string title;
    std::string desc;
    int id = 0;

    const std::string& Title() const { return title; }
    const std::string& Description() const { return desc; }
    const std::string& FilterValue() const { return title; }
};

/// The five entries in menu order.
const std::vector<item>& menuItems();

/// Where keys go while a screen shows.
enum class KeyRouting {
    /// The chooser's and the message screen's keys also reach the menu list
    /// behind them (its highlight moves, "/" starts a filter, q quits).
    SharedWithMenu,
    /// Keys go to the screen showing only; q still quits from the chooser and
    /// the message screen. What the program runs with.
    ShownScreenOnly,
};

class MainModel {
public:
    tui::Cmd Init() { return {}; }
    /// Quits on ctrl+c and ctrl+z, and on Esc in the menu; Esc elsewhere goes
    /// back to the menu. Everything else goes where the screen showing sends
    /// it. Answers of worker commands go to the screen showing and are
    /// dropped when it was left.
    tui::Cmd Update(const tui::Msg& msg);
    /// The screen showing, as it draws itself.
    tui::Canvas View() const;

    sessionState State() const { return state; }
    const tui::List& List() const { return list; }
    const std::optional<ViewModel>& ListNodesModel() const { return listNodesModel; }
    const std::optional<NewNodeModel>& NewNodeScreen() const { return newNodeModel; }
    const std::optional<RemoveNodeModel>& RmNodeModel() const { return rmNodeModel; }
    const std::optional<SimpleViewModel>& SimpleModel() const { return simpleModel; }
    const std::optional<ViewModel>& ProfileModel() const { return profileModel; }

private:
    friend MainModel NewMainModel(const quarl::Server&, BackendPtr, KeyRouting);
    MainModel(quarl::Server s, BackendPtr b, tui::List l, KeyRouting r)
        : server(std::move(s)), backend(std::move(b)), routing(r), list(std::move(l)) {}

    tui::Cmd updateMenu(const tui::Msg& msg);
    tui::Cmd open(int id);
    tui::Cmd submit();
    tui::Cmd submitted(const tui::Msg& answer);
    void leave();
    // With a context in use, its name takes one line below the menu's list.
    int contextLines() const { return server.Context.empty() ? 0 : 1; }
    tui::WindowSizeMsg listSize() const { return {list.Width(), list.Height() + contextLines()}; }

    quarl::Server server;
    BackendPtr backend;
    KeyRouting routing;
    tui::Replies submission;  // the form's submission; renewed when the form is left
    bool submitting = false;
    sessionState state = sessionState::mainMenu;
    tui::List list;
    std::optional<ViewModel> listNodesModel;
    std::optional<NewNodeModel> newNodeModel;
    std::optional<RemoveNodeModel> rmNodeModel;
    std::optional<SimpleViewModel> simpleModel;
    std::optional<ViewModel> profileModel;
};

/// The menu in state mainMenu, its list 0 by 0 cells until a window size arrives, no screens.
MainModel NewMainModel(const quarl::Server& server, BackendPtr backend = ServerBackend(),
                       KeyRouting routing = KeyRouting::SharedWithMenu);

}  // namespace ui
