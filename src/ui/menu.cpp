/*
 * Runs the menu: a list of actions, the screen each one opens and the way back. Update takes every
 * message, handles the keys that quit or leave first, and passes the rest on according to `state`,
 * which also decides what View draws. Opening an entry builds its screen's model anew, and leaving
 * a screen drops the answers it still waits for. Adding a node goes from the form through a worker
 * thread to the status message, with `submitting` blocking a second request meanwhile.
 */
#include "ui/menu.h"

#include <algorithm>

#include "tui/text.h"

namespace ui {
namespace {

// The outcome of a submission of the form, worked out on the worker thread.
struct Submitted {
    std::string status;
};

}  // namespace

// An entry's place here is also its index in the menu's list, so the list must be built in this
// order. The last field is the id that open switches on; ids may have gaps, and one without a case
// there does nothing.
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

MainModel NewMainModel(const quarl::Server& server, BackendPtr backend, KeyRouting routing) {
    std::vector<tui::ListItem> entries;
    for (const item& i : menuItems()) entries.push_back({i.Title(), i.Description(), i.FilterValue()});
    tui::List list(std::move(entries), 0, 0);
    list.SetFilterPrompt("Filter: ");
    list.ItemNameSingular = "item";
    list.ItemNamePlural = "items";
    // Esc never reaches the list (the menu quits on it), so its help does not offer it.
    list.KeyMap.ClearFilter.keys.clear();
    list.KeyMap.CancelWhileFiltering.keys.clear();
    return MainModel(server, std::move(backend), std::move(list), routing);
}

tui::Cmd MainModel::Update(const tui::Msg& msg) {
    const auto* key = msg.As<tui::KeyMsg>();
    if (key != nullptr) {
        std::string name = key->String();
        // Checked before any screen sees the key, so these quit from everywhere, even in the
        // middle of a form or a filter.
        if (name == "ctrl+c" || name == "ctrl+z") return tui::Quit();
        if (name == "esc") {
            if (state == sessionState::mainMenu) return tui::Quit();
            leave();
            state = sessionState::mainMenu;  // the screen showing is left as it is
            return {};
        }
    }
    // Answers are routed apart from other messages because the switch below sends what is not a
    // key to the menu's list on several screens, where the screen that asked would never see it.
    if (msg.Is<tui::ReplyMsg>()) {
        // A worker's answer: only the screen showing can take it; the others are dropped.
        switch (state) {
            case sessionState::listNodes: return listNodesModel->Update(msg);
            case sessionState::viewProfiles: return profileModel->Update(msg);
            case sessionState::rmNode: return rmNodeModel->Update(msg);
            case sessionState::newNode: return submitted(msg);
            case sessionState::mainMenu:
            case sessionState::statusMessage: return {};
        }
    }
    // With ShownScreenOnly the menu's list gets no keys typed on the removal and message screens;
    // otherwise it gets them too, although it is not drawn.
    const bool shownOnly = routing == KeyRouting::ShownScreenOnly;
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
            // While a request is under way the sending key is swallowed, so pressing it twice does
            // not ask for two nodes. Other messages still reach the form.
            if (key != nullptr && SendsForm(*newNodeModel, *key)) return submitting ? tui::Cmd() : submit();
            return newNodeModel->Update(msg);
        case sessionState::rmNode:
            if (shownOnly) {
                if (key != nullptr && key->String() == "q") return tui::Quit();
                return rmNodeModel->Update(msg);  // keys, and sizes so that the highlight stays in sight
            }
            // The list takes the chooser's keys too.
            if (key != nullptr) return tui::Batch({rmNodeModel->Update(msg), list.Update(msg)});
            return list.Update(msg);
        case sessionState::statusMessage:
            if (shownOnly && key != nullptr) return key->String() == "q" ? tui::Quit() : tui::Cmd();
            return list.Update(msg);
    }
    return {};
}

tui::Cmd MainModel::updateMenu(const tui::Msg& msg) {
    if (const auto* size = msg.As<tui::WindowSizeMsg>()) {
        // The context's lines are taken off the height first, and the result is kept from going
        // below 0 in a very low window.
        list.SetSize(size->Width, std::max(0, size->Height - contextLines()));
        return list.Update(msg);
    }
    const auto* key = msg.As<tui::KeyMsg>();
    // While a filter is being typed, Enter belongs to the list and must not open an entry.
    if (key != nullptr && key->String() == "enter" && list.GetFilterState() != tui::FilterState::Filtering) {
        std::optional<int> chosen = list.SelectedItem();
        // Nothing may be selected, for instance when no entry matches the filter.
        if (!chosen) return list.Update(msg);
        return open(menuItems()[static_cast<std::size_t>(*chosen)].id);
    }
    return list.Update(msg);
}

// The new model is given the size here because it did not exist when the window last reported one.
// Calls in a braced list run from left to right, so Update sets the size before Init runs.
tui::Cmd MainModel::open(int id) {
    switch (id) {
        case 1:
            state = sessionState::listNodes;
            listNodesModel = NewNodeView(server, backend);
            return tui::Batch({listNodesModel->Update(listSize()), listNodesModel->Init()});
        case 2:
            state = sessionState::newNode;
            newNodeModel = NewNodeForm();
            // Cuts the tie to an earlier form's request, so its late answer is not taken for this
            // form's.
            submission.Renew();
            submitting = false;
            return newNodeModel->Update(listSize());
        case 3:
            state = sessionState::rmNode;
            rmNodeModel = NewRemoveNodeModel(server, backend);
            return tui::Batch({rmNodeModel->Update(listSize()), rmNodeModel->Init()});
        case 5:
            state = sessionState::viewProfiles;
            profileModel = NewProfileView(server, backend);
            return tui::Batch({profileModel->Update(listSize()), profileModel->Init()});
        case 6:
            return tui::Quit();
        default:
            return {};
    }
}

// The request runs on a worker thread; the form shows that it is sent and
// takes no second submission until the answer is in.
tui::Cmd MainModel::submit() {
    quarl::NewVM vm = newNodeModel->GetInputs();
    submitting = true;
    newNodeModel->SetSubmitting(true);
    // The worker gets its own copies of the server, the backend pointer and the inputs, so it
    // touches no member of the model while the UI goes on using it.
    return submission.Work([server = server, backend = backend, vm = std::move(vm)] {
        return tui::Msg(Submitted{NewNodeOutcome(backend->NewNode(server, vm))});
    });
}

tui::Cmd MainModel::submitted(const tui::Msg& answer) {
    // A null here means the answer is not for the current submission; the form then stays as it
    // is, still waiting if it was.
    const tui::Msg* taken = submission.Take(answer);
    const auto* outcome = taken != nullptr ? taken->As<Submitted>() : nullptr;
    if (outcome == nullptr) return {};
    submitting = false;
    // The outcome is already text, so success and failure take the same way to the message screen.
    state = sessionState::statusMessage;
    simpleModel = NewSimpleViewModel(outcome->status);
    return {};
}

// Answers to requests that the screen being left still runs are dropped.
void MainModel::leave() {
    switch (state) {
        case sessionState::listNodes: listNodesModel->Leave(); break;
        case sessionState::viewProfiles: profileModel->Leave(); break;
        case sessionState::rmNode: rmNodeModel->Leave(); break;
        case sessionState::newNode:
            submission.Renew();
            submitting = false;
            break;
        case sessionState::mainMenu:
        case sessionState::statusMessage: break;
    }
}

// The models are used without a check, so `state` may name a screen only once its model is made,
// as open and submitted see to.
tui::Canvas MainModel::View() const {
    switch (state) {
        case sessionState::listNodes: return listNodesModel->View();
        case sessionState::newNode: return newNodeModel->View();
        case sessionState::rmNode: return rmNodeModel->View();
        case sessionState::statusMessage: return simpleModel->View();
        case sessionState::viewProfiles: return profileModel->View();
        case sessionState::mainMenu: break;
    }
    if (contextLines() == 0) return list.View();
    // Cut to the list's width, so the context line never makes the joined canvas wider than the
    // list.
    return tui::JoinVertical(tui::Position::Left, {list.View(), tui::Canvas::FromText(tui::Truncate("context " + server.Context, list.Width()))});
}

}  // namespace ui
