#include "ui/menu.h"

namespace ui {

const std::vector<item>& menuItems() {
    static const std::vector<item> items = {
        {"List Nodes", "View current Rivlo node information", 1},
        {"Add Node", "Start a new Rivlo node", 2},
        {"Remove Node", "Stop a Rivlo node", 3},
        {"View Profiles", "View current profile configuration", 5},
        {"Exit", "Exit Rivlo CLI", 6},
    };
    return items;
}

MainModel NewMainModel(const quarl::Server& server, BackendPtr backend) {
    std::vector<tui::ListItem> entries;
    for (const item& i : menuItems()) entries.push_back({i.Title(), i.Description(), i.FilterValue()});
    tui::List list(std::move(entries), 0, 0);
    list.SetFilterPrompt("Filter: ");
    list.ItemNameSingular = "item";
    list.ItemNamePlural = "items";
    // Esc never reaches the list (the menu quits on it), so its help does not offer it.
    list.KeyMap.ClearFilter.keys.clear();
    list.KeyMap.CancelWhileFiltering.keys.clear();
    return MainModel(server, std::move(backend), std::move(list));
}

tui::Cmd MainModel::Update(const tui::Msg& msg) {
    const auto* key = msg.As<tui::KeyMsg>();
    if (key != nullptr) {
        std::string name = key->String();
        if (name == "ctrl+c" || name == "ctrl+z") return tui::Quit();
        if (name == "esc") {
            if (state == sessionState::mainMenu) return tui::Quit();
            state = sessionState::mainMenu;  // the screen showing is left as it is
            return {};
        }
    }
    switch (state) {
        case sessionState::mainMenu:
            return updateMenu(msg);
        case sessionState::listNodes:
            if (key != nullptr) return listNodesModel->Update(msg);
            return list.Update(msg);
        case sessionState::viewProfiles:
            if (key != nullptr) return profileModel->Update(msg);
            return list.Update(msg);
        case sessionState::newNode:
            if (key != nullptr && key->String() == "enter" &&
                newNodeModel->GetFocusIndex() == newNodeModel->GetInputLength() - 1)
                return submit();
            return newNodeModel->Update(msg);
        case sessionState::rmNode:
            // The chooser's command is dropped; the list takes the same key too.
            if (key != nullptr) (void)rmNodeModel->Update(msg);
            return list.Update(msg);
        case sessionState::statusMessage:
            return list.Update(msg);
    }
    return {};
}

tui::Cmd MainModel::updateMenu(const tui::Msg& msg) {
    if (const auto* size = msg.As<tui::WindowSizeMsg>()) {
        list.SetSize(size->Width, size->Height);
        return list.Update(msg);
    }
    const auto* key = msg.As<tui::KeyMsg>();
    if (key != nullptr && key->String() == "enter" && list.GetFilterState() != tui::FilterState::Filtering) {
        std::optional<int> chosen = list.SelectedItem();
        if (!chosen) return list.Update(msg);
        return open(menuItems()[static_cast<std::size_t>(*chosen)].id);
    }
    return list.Update(msg);
}

tui::Cmd MainModel::open(int id) {
    switch (id) {
        case 1:
            state = sessionState::listNodes;
            listNodesModel = NewNodeView(server, backend);
            return listNodesModel->Update(listSize());
        case 2:
            state = sessionState::newNode;
            newNodeModel = NewNodeForm();
            return newNodeModel->Update(listSize());
        case 3:
            state = sessionState::rmNode;
            rmNodeModel = NewRemoveNodeModel(server, backend);
            return rmNodeModel->Update(listSize());
        case 5:
            state = sessionState::viewProfiles;
            profileModel = NewProfileView(server, backend);
            return profileModel->Update(listSize());
        case 6:
            return tui::Quit();
        default:
            return {};
    }
}

tui::Cmd MainModel::submit() {
    quarl::NewVM vm = newNodeModel->GetInputs();
    auto added = backend->NewNode(server, vm);
    std::string status = added ? "Node added successfully!" : "Failed to add node: " + added.error().text();
    state = sessionState::statusMessage;
    simpleModel = NewSimpleViewModel(std::move(status));
    return {};
}

std::string MainModel::View() const {
    switch (state) {
        case sessionState::listNodes: return listNodesModel->View();
        case sessionState::newNode: return newNodeModel->View();
        case sessionState::rmNode: return rmNodeModel->View();
        case sessionState::statusMessage: return simpleModel->View();
        case sessionState::viewProfiles: return profileModel->View();
        case sessionState::mainMenu: break;
    }
    return list.View();
}

}  // namespace ui
