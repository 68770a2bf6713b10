#pragma once
// The dashboard: a live, full-screen view of the head node's nodes, profiles,
// images and environments, one table per tab, refreshed on a timer off the
// UI loop, with filtering, sorting, a detail pane and a node removal that
// asks first.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarl/error.h"
#include "quarl/server.h"
#include "tui/cmd.h"
#include "tui/table.h"
#include "tui/viewport.h"
#include "ui/backend.h"
#include "ui/dashboard_rows.h"
#include "ui/new_node.h"

namespace ui {

/// A tab's rows arrived (or failed); dropped unless `seq` is the tab's latest request.
struct DashRowsMsg {
    DashTab tab = DashTab::Nodes;
    std::uint64_t seq = 0;
    quarl::Result<tui::TableRowsPtr> rows;
};

/// The refresh timer fired; dropped unless `generation` is the latest timer.
struct DashTickMsg {
    std::uint64_t generation = 0;
};

/// A node's details arrived; dropped unless the pane that asked is still open.
struct DashDetailMsg {
    std::uint64_t seq = 0;
    quarl::Result<std::string> text;
};

/// The head node answered the new-node form.
struct DashAddedMsg {
    quarl::Status status;
};

/// The removal of a node ended.
struct DashRemovedMsg {
    std::string name;
    quarl::Status status;
};

struct DashboardOptions {
    std::chrono::milliseconds refresh{5000};  ///< 0: only on request
    /// Every action that changes the server (removing, adding) is hidden and
    /// refused, for someone who must only look.
    bool readOnly = false;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

class DashboardModel {
public:
    enum class Mode { Browse, Filtering, Confirm, Detail, Help, Command, AddNode };

    DashboardModel(quarl::Server server, DashboardOptions options, BackendPtr backend = ServerBackend());

    /// Loads the nodes tab.
    tui::Cmd Init();
    tui::Cmd Update(const tui::Msg& msg);
    /// The whole screen, as wide and high as the window: the tab bar, the
    /// table (or the detail pane or the keys), the prompt line and the status line.
    tui::Canvas View() const;

    DashTab Tab() const { return tab_; }
    Mode CurrentMode() const { return mode_; }
    const tui::Table& TableOf(DashTab tab) const { return tabs_[static_cast<int>(tab)].table; }
    const tui::Table& CurrentTable() const { return TableOf(tab_); }
    /// The selected row's name in the tab showing, or "" when none.
    std::string SelectedName() const;
    /// The line above the status line: filter, question, or key hints.
    std::string PromptLine() const;
    /// The status line, whole: server, connection, rows shown/total, the tab's
    /// message, the last good refresh and, when the last one failed, when and why.
    std::string StatusLine() const;
    const std::optional<NewNodeModel>& AddForm() const { return addForm_; }
    /// The current tab's message: what the last action there did.
    const std::string& Message() const { return current().message; }
    /// True when the last refresh of the current tab failed: its rows are older than that.
    bool Stale() const { return current().failedAt.has_value(); }
    const std::string& DetailText() const { return detailText_; }

private:
    struct TabState {
        tui::Table table;
        std::uint64_t seq = 0;
        bool loading = false;
        std::optional<Clock::time_point> refreshedAt;  ///< the last good refresh
        std::optional<Clock::time_point> failedAt;     ///< the last refresh, when it failed
        std::string error;
        std::string message;  ///< what the last action on this tab did
    };

    static constexpr int kTableTop = 1;  ///< the screen line of the table's header, under the tab bar

    TabState& current() { return tabs_[static_cast<int>(tab_)]; }
    const TabState& current() const { return tabs_[static_cast<int>(tab_)]; }

    tui::Cmd onKey(const tui::KeyMsg& key);
    tui::Cmd onBrowseKey(const tui::KeyMsg& key);
    void onMouse(const tui::MouseMsg& mouse);
    tui::Cmd onFilterKey(const tui::KeyMsg& key);
    tui::Cmd onConfirmKey(const tui::KeyMsg& key);
    tui::Cmd onDetailKey(const tui::KeyMsg& key);
    tui::Cmd onCommandKey(const tui::KeyMsg& key);
    void findInDetail(int from);
    tui::Cmd openAddForm();
    tui::Cmd onAddKey(const tui::KeyMsg& key);
    tui::Cmd onAdded(const DashAddedMsg& msg);
    tui::Cmd runCommand(std::string_view line);
    tui::Cmd onRows(const DashRowsMsg& msg);
    tui::Cmd onDetail(const DashDetailMsg& msg);
    tui::Cmd onRemoved(const DashRemovedMsg& msg);

    tui::Cmd load(DashTab tab);
    tui::Cmd refreshNow();
    tui::Cmd scheduleTick();
    tui::Cmd switchTo(DashTab tab);
    tui::Cmd openDetail();
    tui::Cmd askRemove();
    /// False, with the reason in the status line, when the dashboard is
    /// read-only; `what` names the action ("removing nodes").
    bool mayChange(std::string_view what);
    void cycleSort(int step);
    tui::Cmd update(const tui::Msg& msg);
    void resize(int width, int height);
    /// Lines left for the table or the pane between the tab bar and the prompt.
    int bodyHeight() const;
    /// Sizes the tables and the pane to the lines left for them.
    void fitBody();
    /// The status line wrapped to the window's width.
    std::vector<std::string> statusRows() const;

    void drawTabBar(const tui::Region& line) const;
    /// "   filter pool:gpu: 12 of 100000" after the tabs while a filter is set.
    std::string filterBadge() const;
    void drawBody(const tui::Region& area) const;
    std::string helpText() const;

    quarl::Server server_;
    DashboardOptions options_;
    BackendPtr backend_;
    TabState tabs_[kDashTabs];
    DashTab tab_ = DashTab::Nodes;
    Mode mode_ = Mode::Browse;
    std::uint64_t tickGeneration_ = 0;
    std::uint64_t detailSeq_ = 0;
    // A removal of one node or of the marked ones, one request after another.
    struct Removal {
        std::vector<std::string> names;
        std::size_t next = 0;              // the one being removed
        std::vector<std::string> removed;  // shown: escaped
        std::vector<std::string> failed;   // shown, with the reason
        bool several = false;              // the marked ones: counted and summed up
    };
    tui::Cmd removeNext();

    std::vector<std::string> confirmNames_;  // the nodes the question is about
    bool confirmSeveral_ = false;            // asked about the marked nodes
    std::optional<Removal> removal_;
    std::optional<NewNodeModel> addForm_;  // the menu's new-node form, while adding
    std::string detailTitle_;
    std::string detailText_;
    tui::Viewport detail_;
    bool detailSearching_ = false;  // typing a search in the detail pane
    std::string detailQuery_;       // what "/" in the pane looks for
    int detailMatch_ = -1;          // the line found, or -1
    std::string command_;               // the command line being typed, without its ":"
    std::vector<std::string> choices_;  // what the last completion left to choose from
    int width_ = 80;
    int height_ = 24;
};

}  // namespace ui

namespace ui {

}  // namespace ui
