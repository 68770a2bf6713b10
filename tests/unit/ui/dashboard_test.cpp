// The dashboard driven by key sequences against a stand-in head node.

#include <fmt/format.h>
#include <fmt/ostream.h>
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tui/program.h"
#include "tui/text.h"
#include "ui/dashboard.h"
#include "ui/detail_text.h"
#include "ui/held_trace.h"
#include "ui/new_node.h"
#include "fake_head_node.h"
#include "keys.h"

namespace ui {
namespace {

using testing::FakeHeadNode;
using testing::key;
using Mode = DashboardModel::Mode;

// Holds the fake head node and the answers the tests steer. backend() wires both into a Backend,
// open() builds a loaded model on top of it, press() types keys and shown() reads back the rows.
// The backend's functions keep a pointer to the fixture, so a model must not be used after the
// test that made it.
struct Dashboard : ::testing::Test {
    // Some tests call this again between cases, because a removal takes the node out of the list.
    // It restores the nodes alone; the record of removals and the errors set on the fake have to
    // be cleared separately.
    void SetUp() override {
        // The nodes come out of name order, and name, pool and launch time give three different
        // orders: alpha beta delta gamma, alpha delta beta gamma, and alpha beta gamma delta. A
        // sort on the wrong column therefore shows.
        fake.nodes = quarl::Vector<quarl::NodeSimpleInfo>{
            {"gamma", "gpu", "2024-01-03T00:00:00Z"}, {"alpha", "cpu", "2024-01-01T00:00:00Z"},
            {"delta", "cpu", "2024-01-04T00:00:00Z"}, {"beta", "gpu", "2024-01-02T00:00:00Z"},
        };
    }

    BackendPtr backend() {
        // Works on a copy, so the functions replaced below do not change the Backend that the fake
        // handed out.
        auto b = std::make_shared<Backend>(*fake.backend());
        b->GetDetailedNodeInfo = [this](const quarl::Server&, const std::string& name)
            -> quarl::Result<quarl::NodeDetailedInfo> {
            // Noted before the error is looked at, so requests that fail are recorded too.
            detailsAsked.push_back(name);
            if (detailError) return quarl::fail(*detailError);
            quarl::NodeDetailedInfo info;
            info.NodeName = name;
            info.VM.State = "running";
            // In nanoseconds: 4601 seconds, or 1h16m41s, the form the detail tests look for.
            info.VM.LaunchTime = quarl::Duration{4601000000000};
            return info;
        };
        // The old function is copied out first; a wrapper that called b->NewNode itself would call
        // itself without end.
        auto newNode = b->NewNode;
        b->NewNode = [this, newNode](const quarl::Server& s, const quarl::NewVM& vm) -> quarl::Status {
            auto added = newNode(s, vm);
            // The new node joins the list just when the request succeeded, so that the refresh
            // after it finds a row to mark as new.
            if (added) fake.nodes->push_back({vm.NodeName, vm.PoolName, "2024-01-09T00:00:00Z"});
            return added;
        };
        auto resources = b->GetResource;
        // Images and environments get fixed JSON with one record apiece, which gives those tabs
        // something to show; other types go on to the fake.
        b->GetResource = [this, resources](const quarl::Server& s, const std::string& type,
                                           const std::string& name) -> quarl::Result<std::string> {
            if (type == "images") return std::string(R"({"Images":[{"ImageName":"rocky","ImageType":"vm","VolumeSize":8}]})");
            if (type == "envs") return std::string(R"({"Environments":[{"EnvName":"prod","Pools":[{"PoolName":"a"},{"PoolName":"b"}]}]})");
            return resources(s, type, name);
        };
        return b;
    }

    // Returns a model that has its size and its first load of nodes. The size goes in before Init,
    // and the work Init asks for is run here and its answer delivered. The ticks Init may return
    // are dropped, so no timed refresh happens unless a test makes one. The clock stands still at
    // the epoch.
    DashboardModel open(int width = 80, int height = 24, bool readOnly = false) {
        quarl::Server server;
        server.BaseURL = "http://head:5000";
        DashboardModel m(server,
                         {.refresh = std::chrono::milliseconds(5000),
                          .readOnly = readOnly,
                          .now = [] { return Clock::time_point{}; }},
                         backend());
        tui::Deliver(m, tui::WindowSizeMsg{width, height});
        for (const tui::Cmd& work : tui::RunImmediate(m.Init()).works) tui::Deliver(m, work.make());
        return m;
    }

    /// Types the keys; true when one of them quit.
    static bool press(DashboardModel& m, const std::vector<std::string>& keys) {
        bool quit = false;
        // Deliver stands on the left so that it still runs after a key has quit; the other way
        // round the short circuit would skip the remaining keys. It also carries out the work a
        // key asks for, so after "r" the new rows are in place. Tests that need to stop halfway
        // call Update and run the work themselves.
        for (const std::string& k : keys) quit = tui::Deliver(m, key(k)) || quit;
        return quit;
    }

    // Lists the names of the tab that is showing, in screen order and after its filter.
    static std::vector<std::string> shown(const DashboardModel& m) {
        std::vector<std::string> out;
        const tui::Table& t = m.CurrentTable();
        for (int row : t.Visible()) out.emplace_back(t.Rows().Key(row));
        return out;
    }

    FakeHeadNode fake;
    std::vector<std::string> detailsAsked;
    std::optional<std::string> detailError;
};

TEST_F(Dashboard, KeySequences) {
    const std::vector<std::string> byName = {"alpha", "beta", "delta", "gamma"};
    // The columns run NAME, POOL, AGE, LAUNCHED. From NAME, "s" moves to POOL, while "<" wraps
    // round to LAUNCHED and a second "<" reaches AGE. A bare "g" in a filter looks in every
    // column, so it finds gamma by name and beta by its pool gpu. While a filter is being typed,
    // letters that are commands elsewhere go into the text, as "/qd?" shows.
    struct Case {
        std::vector<std::string> keys;
        std::string selected;
        std::vector<std::string> shown;
        Mode mode = Mode::Browse;
        std::string prompt = "";  // "": not checked
    } cases[] = {
        {{}, "alpha", byName},
        {{"j", "down", "k"}, "beta", byName},
        {{"G"}, "gamma", byName},
        {{"end", "g"}, "alpha", byName},
        {{"pgdown"}, "gamma", byName},
        {{"j", "S"}, "beta", {"gamma", "delta", "beta", "alpha"}},                // the selection stays
        {{"s"}, "alpha", {"alpha", "delta", "beta", "gamma"}},                    // pool, ties by name
        {{"<"}, "alpha", {"alpha", "beta", "gamma", "delta"}},                    // launched: oldest first
        {{"<", "<"}, "alpha", {"delta", "gamma", "beta", "alpha"}},               // age: newest first
        {{"<", "<", "S"}, "alpha", {"alpha", "beta", "gamma", "delta"}},
        {{"/", "e", "l"}, "delta", {"delta"}, Mode::Filtering, "/el█"},
        {{"/", "g"}, "beta", {"beta", "gamma"}, Mode::Filtering},                 // a name or a pool
        {{"/", "a", "l", "backspace"}, "alpha", byName, Mode::Filtering},
        {{"/", "g", "a", "enter"}, "gamma", {"gamma"}, Mode::Browse, "filter: ga (/ edit • esc clear)"},
        {{"/", "g", "a", "enter", "esc"}, "gamma", byName},                       // clearing keeps the row
        {{"/", "g", "a", "esc"}, "gamma", byName},
        {{"/", "p", "o", "o", "l", ":", "g", "enter"}, "beta", {"beta", "gamma"}},
        {{"/", "n", "a", "m", "e", ":", "g"}, "gamma", {"gamma"}, Mode::Filtering},
        {{"/", "!", "p", "o", "o", "l", ":", "g"}, "alpha", {"alpha", "delta"}, Mode::Filtering},
        {{"/", "~", "e", "a"}, "beta", {"beta", "delta"}, Mode::Filtering, "/~ea█"},  // fuzzy, best first
        {{"/", "q", "d", "?"}, "", {}, Mode::Filtering, "/qd?█"},                 // typed, not obeyed
        {{"j", "d"}, "beta", byName, Mode::Confirm, "Remove node beta? (y/N)"},
        {{"j", "d", "n"}, "beta", byName, Mode::Browse},
        {{"enter"}, "alpha", byName, Mode::Detail},
        {{"enter", "esc"}, "alpha", byName, Mode::Browse},
        {{"?"}, "alpha", byName, Mode::Help},
        {{"?", "esc"}, "alpha", byName, Mode::Browse},
    };
    for (const Case& c : cases) {
        std::string keys;
        for (const auto& k : c.keys) keys += "[" + k + "]";
        // A new model for each case, so sorting and filters do not carry over.
        DashboardModel m = open();
        EXPECT_FALSE(press(m, c.keys)) << keys;
        EXPECT_EQ(m.SelectedName(), c.selected) << keys;
        EXPECT_EQ(shown(m), c.shown) << keys;
        EXPECT_EQ(m.CurrentMode(), c.mode) << keys;
        if (!c.prompt.empty()) {
            EXPECT_EQ(m.PromptLine(), c.prompt) << keys;
        }
    }
    // Pressing "d" merely asks, and neither case that gets that far answers yes.
    EXPECT_TRUE(fake.removed.empty());
}

// Keys typed one by one: ":sort pool" is {":", "sort pool"} here.
std::vector<std::string> typed(std::initializer_list<std::string> parts) {
    std::vector<std::string> keys;
    for (const std::string& p : parts) {
        if (p.size() > 1 && p != "enter" && p != "tab" && p != "esc" && p != "backspace") {
            for (char c : p) keys.emplace_back(1, c);
        } else {
            keys.push_back(p);
        }
    }
    return keys;
}

TEST_F(Dashboard, CommandMode) {
    const std::vector<std::string> byName = {"alpha", "beta", "delta", "gamma"};
    // A command may be shortened, as "im" and "no" show, and column names match in either case. A
    // leading "-" reverses the column's own direction; for age that direction is newest first, so
    // "sort age" already starts with delta. Tab completes the word being typed and keeps the "-".
    // A command that fails goes back to Browse, leaves the table alone and says what would have
    // been accepted.
    struct Case {
        std::vector<std::string> keys;
        DashTab tab;
        std::vector<std::string> shown;
        Mode mode = Mode::Browse;
        std::string prompt = "";   // "": not checked
        std::string message = "";
    } cases[] = {
        {typed({":", "sort pool", "enter"}), DashTab::Nodes, {"alpha", "delta", "beta", "gamma"}},
        {typed({":", "sort -NAME", "enter"}), DashTab::Nodes, {"gamma", "delta", "beta", "alpha"}},
        {typed({":", "sort age", "enter"}), DashTab::Nodes, {"delta", "gamma", "beta", "alpha"}},
        {typed({":", "filter ga", "enter"}), DashTab::Nodes, {"gamma"}},
        {typed({":", "filter pool:cpu", "enter"}), DashTab::Nodes, {"alpha", "delta"}},
        {typed({":", "im", "enter"}), DashTab::Images, {"rocky"}},
        {typed({":", "envs", "enter"}), DashTab::Environments, {"prod"}},
        {typed({"2", ":", "no", "enter"}), DashTab::Nodes, byName},
        {typed({":", "so", "tab"}), DashTab::Nodes, byName, Mode::Command, ":sort █"},
        {typed({":", "sort p", "tab"}), DashTab::Nodes, byName, Mode::Command, ":sort pool█"},
        {typed({":", "sort -l", "tab"}), DashTab::Nodes, byName, Mode::Command, ":sort -launched█"},
        {typed({":", "p", "tab"}), DashTab::Nodes, byName, Mode::Command, ":profiles█"},
        {typed({":", "q", "tab"}), DashTab::Nodes, byName, Mode::Command, ":q█   q quit"},
        {typed({":", "sort zone", "enter"}), DashTab::Nodes, byName, Mode::Browse, "",
         "No column zone in Nodes; the columns are NAME POOL AGE LAUNCHED"},
        {typed({":", "delete all", "enter"}), DashTab::Nodes, byName, Mode::Browse, "",
         "Unknown command :delete all; the commands are :nodes :profiles :images :envs :sort COLUMN :filter TEXT :q"},
        {typed({":", "nodes", "esc"}), DashTab::Nodes, byName},
        {typed({":", "backspace"}), DashTab::Nodes, byName},
    };
    for (const Case& c : cases) {
        std::string keys;
        // Blanks are made visible, since they would be easy to miss in a failure message.
        for (const auto& k : c.keys) keys += k == " " ? "␣" : k;
        DashboardModel m = open();
        EXPECT_FALSE(press(m, c.keys)) << keys;
        EXPECT_EQ(m.Tab(), c.tab) << keys;
        EXPECT_EQ(shown(m), c.shown) << keys;
        EXPECT_EQ(m.CurrentMode(), c.mode) << keys;
        if (!c.prompt.empty()) {
            EXPECT_EQ(m.PromptLine(), c.prompt) << keys;
        }
        EXPECT_EQ(m.Message(), c.message) << keys;
    }
    // "delete all" is no command and must not reach the server.
    EXPECT_TRUE(fake.removed.empty());
}

// Mouse presses where the screen shows them: line 0 is the tab bar, line 1
// the table's header, line 2 on the rows.
TEST_F(Dashboard, MouseClicksSelectRowsAndSortByHeaders) {
    using tui::MouseAction;
    // The header is read from a drawn screen, so the clicks follow the columns if their widths
    // change.
    DashboardModel probe = open();
    const std::string header = tui::SplitLines(probe.View().PlainText())[1];
    ASSERT_NE(header.find("POOL"), std::string::npos) << header;
    const int name = static_cast<int>(header.find("NAME"));
    const int pool = static_cast<int>(header.find("POOL"));  // ASCII before it: bytes are cells
    const tui::MouseMsg poolHeader{MouseAction::Left, pool + 1, 1};
    const std::vector<std::string> byName = {"alpha", "beta", "delta", "gamma"};
    const std::vector<std::string> byPool = {"alpha", "delta", "beta", "gamma"};
    struct Case {
        std::string what;
        std::vector<std::string> keys;
        std::vector<tui::MouseMsg> clicks;
        std::string selected;
        std::vector<std::string> shown;
        Mode mode = Mode::Browse;
    } cases[] = {
        {"first row", {}, {{MouseAction::Left, 3, 2}}, "alpha", byName},
        {"second row", {}, {{MouseAction::Left, 30, 3}}, "beta", byName},
        {"last row", {}, {{MouseAction::Left, 0, 5}}, "gamma", byName},
        {"below the rows", {"j"}, {{MouseAction::Left, 3, 6}}, "beta", byName},
        {"tab bar", {"j"}, {{MouseAction::Left, 3, 0}}, "beta", byName},
        {"status line", {"j"}, {{MouseAction::Left, 3, 23}}, "beta", byName},
        {"right button", {}, {{MouseAction::Right, 3, 3}}, "alpha", byName},
        {"another header sorts", {}, {poolHeader}, "alpha", byPool},
        {"that header again reverses", {}, {poolHeader, poolHeader}, "alpha", {"gamma", "beta", "delta", "alpha"}},
        {"the sort column reverses", {}, {{MouseAction::Left, name, 1}}, "alpha", {"gamma", "delta", "beta", "alpha"}},
        {"sort, then select", {}, {poolHeader, {MouseAction::Left, 3, 3}}, "delta", byPool},
        {"filtered rows", {"/", "~", "e", "a", "enter"}, {{MouseAction::Left, 3, 3}}, "delta", {"beta", "delta"}},
        {"ignored while asking", {"d"}, {{MouseAction::Left, 3, 3}, poolHeader}, "alpha", byName, Mode::Confirm},
        {"ignored while filtering", {"/"}, {{MouseAction::Left, 3, 3}}, "alpha", byName, Mode::Filtering},
        {"ignored under the keys", {"?"}, {{MouseAction::Left, 3, 3}}, "alpha", byName, Mode::Help},
    };
    for (const Case& c : cases) {
        DashboardModel m = open();
        press(m, c.keys);
        // A press must not quit, whatever it lands on.
        for (const tui::MouseMsg& click : c.clicks) EXPECT_FALSE(tui::Deliver(m, click)) << c.what;
        EXPECT_EQ(m.SelectedName(), c.selected) << c.what;
        EXPECT_EQ(shown(m), c.shown) << c.what;
        EXPECT_EQ(m.CurrentMode(), c.mode) << c.what;
    }
    // Too short a window draws no table, so a press there selects nothing.
    DashboardModel tiny = open(80, 3);
    tui::Deliver(tiny, tui::MouseMsg{MouseAction::Left, 3, 1});
    EXPECT_EQ(shown(tiny), byName);
}

TEST_F(Dashboard, MouseWheelScrollsTheTable) {
    using tui::MouseAction;
    quarl::Vector<quarl::NodeSimpleInfo> nodes;
    // Two digits with a leading zero keep the name order equal to the order of i.
    for (int i = 0; i < 50; ++i) nodes.push_back({fmt::format("node-{:02}", i), "cpu", "2024-01-01T00:00:00Z"});
    fake.nodes = nodes;
    const tui::MouseMsg up{MouseAction::WheelUp, 10, 10};
    const tui::MouseMsg down{MouseAction::WheelDown, 10, 10};
    // 24 lines: the tab bar, the header, 20 rows, the prompt and status lines.
    struct Case {
        std::vector<tui::MouseMsg> events;
        int offset;
        std::string selected;  // the selection follows only when it would leave the screen
    } cases[] = {
        {{up}, 0, "node-00"},
        {{down}, 3, "node-03"},
        {{down, down, up}, 3, "node-06"},
        {std::vector<tui::MouseMsg>(20, down), 30, "node-30"},
        {{down, {MouseAction::Left, 5, 2}}, 3, "node-03"},
        {{down, {MouseAction::Left, 5, 21}}, 3, "node-22"},
    };
    for (const Case& c : cases) {
        DashboardModel m = open();
        for (const tui::MouseMsg& e : c.events) tui::Deliver(m, e);
        EXPECT_EQ(m.CurrentTable().Offset(), c.offset) << c.events.size();
        EXPECT_EQ(m.SelectedName(), c.selected) << c.events.size();
    }
    // In the detail pane the wheel scrolls the pane and leaves the table alone.
    DashboardModel m = open();
    // The pane is opened first, and the table's offset of 0 then shows that the wheel did not
    // reach it.
    press(m, {"enter"});
    tui::Deliver(m, down);
    EXPECT_EQ(m.CurrentMode(), Mode::Detail);
    EXPECT_EQ(m.CurrentTable().Offset(), 0);
}

TEST_F(Dashboard, QuitKeys) {
    // ctrl+c quits while filtering, confirming or typing a command as well. A plain "q" quits from
    // the table, the detail pane and the help, where no text is being typed; in command mode it
    // needs Enter.
    for (const auto& keys : std::vector<std::vector<std::string>>{
             {"q"}, {"ctrl+c"}, {"/", "ctrl+c"}, {"enter", "q"}, {"?", "q"}, {"j", "d", "ctrl+c"},
             {":", "q", "enter"}, {":", "q", "u", "i", "t", "enter"}, {":", "ctrl+c"}}) {
        DashboardModel m = open();
        EXPECT_TRUE(press(m, keys)) << keys.back();
    }
}

TEST_F(Dashboard, RemovalAsksFirstAndOnlyYRemoves) {
    // Only a lower-case "y" confirms. "Y" counts as a refusal, like "n" and esc, so a slip with
    // the shift key keeps the node.
    struct Case {
        std::vector<std::string> keys;
        std::vector<std::string> removed;
        std::string message;
    } cases[] = {
        {{"j", "d", "n"}, {}, "Kept node beta"},
        {{"j", "d", "Y"}, {}, "Kept node beta"},
        {{"j", "d", "esc"}, {}, "Kept node beta"},
        {{"j", "d", "y"}, {"beta"}, "Removed node beta"},
        {{"2", "d"}, {}, "Profiles are read-only here"},
    };
    for (const Case& c : cases) {
        // The cases share one fixture: the record is emptied and the node list restored before
        // each model is opened.
        fake.removed.clear();
        SetUp();
        DashboardModel m = open();
        press(m, c.keys);
        EXPECT_EQ(fake.removed, c.removed) << c.message;
        EXPECT_EQ(m.Message(), c.message);
        EXPECT_NE(m.StatusLine().find(c.message), std::string::npos) << m.StatusLine();
    }
}

TEST_F(Dashboard, SpaceMarksStarMarksTheFilteredRowsEscClears) {
    const std::vector<std::string> byName = {"alpha", "beta", "delta", "gamma"};
    // Marking steps down a row, so " " leaves the cursor on beta, and " ", "k", " " comes back to
    // alpha and takes its mark off again. On the last row there is nowhere to step, so gamma stays
    // selected. Esc works in layers: the first press drops the marks and keeps the filter, the
    // next drops the filter.
    struct Case {
        std::vector<std::string> keys;
        std::vector<std::string> marked;
        std::string selected;
    } cases[] = {
        {{" "}, {"alpha"}, "beta"},                                      // marks and moves on
        {{" ", "k", " "}, {}, "beta"},                                   // again: unmarks
        {{"*"}, byName, "alpha"},
        {{"ctrl+@"}, byName, "alpha"},
        {{"/", "g", "enter", "*", "esc"}, {}, "beta"},                   // esc clears the marks first
        {{"/", "g", "enter", "*", "esc", "esc"}, {}, "beta"},            // then the filter
        {{"/", "g", "enter", "*"}, {"beta", "gamma"}, "beta"},           // only the rows shown
        {{"/", "g", "enter", "*", "esc", "esc", "esc"}, {}, "beta"},
        {{"j", " ", "S"}, {"beta"}, "delta"},
        {{"G", " ", "ctrl+f", "pgdown"}, {"gamma"}, "gamma"},            // the page keys still page
    };
    for (const Case& c : cases) {
        std::string keys;
        for (const auto& k : c.keys) keys += "[" + k + "]";
        DashboardModel m = open();
        press(m, c.keys);
        EXPECT_EQ(m.CurrentTable().MarkedKeys().size(), c.marked.size()) << keys;
        // Sorted before comparing, so the test does not depend on the order in which the table
        // lists its marks.
        std::vector<std::string> marked = m.CurrentTable().MarkedKeys();
        std::sort(marked.begin(), marked.end());
        EXPECT_EQ(marked, c.marked) << keys;
        EXPECT_EQ(m.SelectedName(), c.selected) << keys;
    }
    // A mark stays with its node across refreshes and shows in the mark column.
    DashboardModel m = open();
    // "j" and a blank mark beta and move on to delta, and "r" then brings in a fresh set of rows
    // that the mark has to survive.
    press(m, {"j", " ", "r"});
    EXPECT_EQ(m.CurrentTable().MarkedKeys(), std::vector<std::string>{"beta"});
    EXPECT_NE(m.StatusLine().find("│ 1 marked"), std::string::npos) << m.StatusLine();
    const std::vector<std::string> lines = tui::SplitLines(m.View().PlainText());
    EXPECT_TRUE(lines[3].starts_with(" *beta")) << lines[3];
}

TEST_F(Dashboard, DWithMarksRemovesTheMarkedNodesOneByOneAndSumsUp) {
    // The last key of each case is the answer; the keys before it bring up the question. Two
    // blanks after "j" mark beta and delta, as each one moves the cursor down. A single marked
    // node is reported as "1 node", which tells the marked path from the plain removal of the
    // current row.
    struct Case {
        std::vector<std::string> keys;
        std::string question;
        std::vector<std::string> removed;
        std::string message;
    } cases[] = {
        {{"j", " ", " ", "d", "n"}, "Remove 2 nodes? (y/N)  beta, delta", {}, "Kept 2 nodes"},
        {{"j", " ", " ", "d", "y"}, "", {"beta", "delta"}, "Removed 2 nodes: beta, delta"},
        {{"*", "d", "y"}, "Remove 4 nodes? (y/N)  alpha, beta, delta, gamma", {"alpha", "beta", "delta", "gamma"},
         "Removed 2 of 4 nodes: alpha, gamma; failed: beta (received error status code: 409), "
         "delta (received error status code: 500)"},
        {{"G", " ", "d", "y"}, "", {"gamma"}, "Removed 1 node: gamma"},
        {{"j", "d", "y"}, "", {"beta"}, "Removed node beta"},  // no marks: the current row, as before
    };
    for (const Case& c : cases) {
        SetUp();
        fake.removed.clear();
        fake.removeErrorFor.clear();
        // Two of the four removals fail here. The others must still go through, and the summary
        // gives the count and the reason for each failure.
        if (c.keys.front() == "*") fake.removeErrorFor = {{"beta", "received error status code: 409"},
                                                           {"delta", "received error status code: 500"}};
        DashboardModel m = open();
        std::vector<std::string> keys = c.keys;
        const std::string answer = keys.back();
        // Taken off the list so that the question can be checked before it is answered.
        keys.pop_back();
        press(m, keys);
        ASSERT_EQ(m.CurrentMode(), Mode::Confirm) << c.message;
        if (!c.question.empty()) {
            EXPECT_EQ(m.PromptLine(), c.question);
        }
        press(m, {answer});
        EXPECT_EQ(fake.removed, c.removed) << c.message;
        EXPECT_EQ(m.Message(), c.message);
        if (answer == "y") {
            // The marks are gone even where some removals failed, as in the case of four nodes.
            EXPECT_EQ(m.CurrentTable().MarkedCount(), 0) << c.message;
        }
    }
}

TEST_F(Dashboard, BulkRemovalCountsAsItGoesAndOtherRemovalsWait) {
    DashboardModel m = open();
    press(m, {"*", "d"});
    // Update rather than press, so that the removal stops after each step. It returns the request
    // as work, and nothing is sent until make() is called.
    tui::Immediate first = tui::RunImmediate(m.Update(key("y")));
    ASSERT_EQ(first.works.size(), 1u) << "one request at a time";
    EXPECT_EQ(m.Message(), "Removing nodes: 0/4…");
    // make() removes alpha, and handing its answer to Update raises the count and returns the
    // request for the next node.
    tui::Immediate second = tui::RunImmediate(m.Update(first.works[0].make()));
    ASSERT_EQ(second.works.size(), 1u);
    EXPECT_EQ(m.Message(), "Removing nodes: 1/4…");
    // The second request is waiting, so "d" must not bring up a new question; it reports the
    // progress instead.
    press(m, {"d"});
    EXPECT_EQ(m.CurrentMode(), Mode::Browse);
    EXPECT_EQ(m.Message(), "Still removing nodes: 1/4…");
    // The work in second was not run, which is why alpha is the only node removed.
    EXPECT_EQ(fake.removed, std::vector<std::string>{"alpha"});
}

TEST_F(Dashboard, AOnTheNodesTabOpensTheMenusNewNodeFormAndTheNewRowIsMarkedNew) {
    DashboardModel m = open();
    press(m, {"a"});
    ASSERT_EQ(m.CurrentMode(), Mode::AddNode);
    ASSERT_TRUE(m.AddForm());
    // The start of the form's own text is looked for in the dashboard's screen, so the test does
    // not repeat its wording.
    EXPECT_NE(m.View().PlainText().find(NewNodeForm().View().PlainText().substr(0, 10)), std::string::npos)
        << m.View().PlainText();
    press(m, {"e", "p", "s", "i", "l", "o", "n", "q", "enter", "g", "p", "u"});  // q is typed, not obeyed
    EXPECT_EQ(m.AddForm()->Inputs()[0].Value(), "epsilonq");
    // From the pool input the first "up" goes to the name and the second wraps round to the last
    // input.
    press(m, {"up", "up", "enter"});  // Enter on the last input sends the form
    ASSERT_EQ(fake.added.size(), 1u);
    EXPECT_EQ(fake.added[0].NodeName, "epsilonq");
    EXPECT_EQ(fake.added[0].PoolName, "gpu");
    EXPECT_EQ(m.CurrentMode(), Mode::Browse);
    EXPECT_EQ(m.Message(), "Node added successfully!");
    const tui::TableRows& rows = m.CurrentTable().Rows();
    ASSERT_TRUE(rows.Find("epsilonq"));
    // The row is there because the list was read again after the node was added, and New because
    // the rows before it had no such name.
    EXPECT_EQ(rows.Mark(*rows.Find("epsilonq")), tui::RowMark::New);

    fake.newNodeError = "received error status code: 409";
    // One "up" from the first input is enough here to wrap to the last.
    press(m, {"a", "x", "up", "enter"});
    EXPECT_EQ(m.Message(), "Failed to add node: received error status code: 409");
    press(m, {"a", "x", "esc"});
    EXPECT_EQ(m.CurrentMode(), Mode::Browse);
    // The two are epsilonq and the request answered with 409, since the fake records a request
    // before refusing it.
    EXPECT_EQ(fake.added.size(), 2u) << "esc sends nothing";
    press(m, {"2", "a"});
    EXPECT_EQ(m.CurrentMode(), Mode::Browse);
    EXPECT_EQ(m.Message(), "Profiles are read-only here");
}

TEST_F(Dashboard, ReadOnlyHidesAndRefusesEveryChange) {
    // The keys after the refused "d" or "a" arrive in Browse mode, where a "y" has no question to
    // answer. The attempts go through the current row, a filtered row and marked rows, so each way
    // to a removal is covered.
    const std::vector<std::vector<std::string>> attempts = {
        {"d", "y"}, {"j", "d", "y"}, {"G", "d", "Y"}, {"/", "a", "enter", "d", "y"}, {"*", "d", "y"}, {" ", "d", "y"},
        {"a", "x", "y"},
    };
    for (const auto& keys : attempts) {
        DashboardModel m = open(80, 24, true);
        press(m, keys);
        EXPECT_EQ(m.CurrentMode(), Mode::Browse) << keys.size();
        EXPECT_EQ(m.Message(), keys[0] == "a" ? "Read-only: adding nodes is turned off"
                                              : "Read-only: removing nodes is turned off");
        EXPECT_NE(m.StatusLine().find(" │ read-only"), std::string::npos) << m.StatusLine();
    }
    EXPECT_TRUE(fake.removed.empty());
    EXPECT_TRUE(fake.added.empty());
    DashboardModel m = open(80, 40, true);
    // The key hints and the help must not offer what would be refused; the last check makes sure
    // that the label is absent from a normal dashboard.
    EXPECT_EQ(m.PromptLine().find("remove"), std::string::npos) << m.PromptLine();
    EXPECT_EQ(m.PromptLine().find("add"), std::string::npos) << m.PromptLine();
    press(m, {"?"});
    EXPECT_EQ(m.View().PlainText().find("remove"), std::string::npos) << m.View().PlainText();
    EXPECT_EQ(m.View().PlainText().find("add a node"), std::string::npos) << m.View().PlainText();
    EXPECT_EQ(open().StatusLine().find("read-only"), std::string::npos);
}

TEST_F(Dashboard, ARemovedNodeShowsGoneForOneRefreshAndARefusalIsReported) {
    DashboardModel m = open();
    const int getsBefore = fake.getNodesCalls;
    press(m, {"j", "d", "y"});
    // One removal costs one more list request.
    EXPECT_EQ(fake.getNodesCalls, getsBefore + 1) << "the list is read again after a removal";
    const tui::Table& t = m.CurrentTable();
    // The new list lacks beta, but the merge keeps its row for one refresh and marks it Gone, so
    // the user sees what went and the selection has a row to stay on.
    ASSERT_TRUE(t.Rows().Find("beta"));
    EXPECT_EQ(t.Rows().Mark(*t.Rows().Find("beta")), tui::RowMark::Gone);
    EXPECT_EQ(m.SelectedName(), "beta");
    press(m, {"d"});
    EXPECT_EQ(m.CurrentMode(), Mode::Browse) << "a gone node is not asked about";
    // The second merge drops the row that was already shown as gone.
    press(m, {"r"});
    EXPECT_FALSE(m.CurrentTable().Rows().Find("beta"));

    fake.removeError = "received error status code: 409";
    // "g" goes to the top row, alpha. A refused removal must leave that row in the table.
    press(m, {"g", "d", "y"});
    EXPECT_EQ(m.Message(), "Failed to remove node alpha: received error status code: 409");
    EXPECT_TRUE(m.CurrentTable().Rows().Find("alpha"));
}

TEST_F(Dashboard, RefreshKeepsTheSelectionByNameAndMarksChanges) {
    DashboardModel m = open();
    press(m, {"G"});
    ASSERT_EQ(m.SelectedName(), "gamma");
    // Against the first list, aardvark is added, alpha is missing and gamma has moved from gpu to
    // cpu.
    fake.nodes = quarl::Vector<quarl::NodeSimpleInfo>{
        {"aardvark", "cpu", "2024-01-05T00:00:00Z"}, {"gamma", "cpu", "2024-01-03T00:00:00Z"},
        {"beta", "gpu", "2024-01-02T00:00:00Z"}, {"delta", "cpu", "2024-01-04T00:00:00Z"}};
    press(m, {"r"});
    EXPECT_EQ(m.SelectedName(), "gamma");
    const tui::TableRows& rows = m.CurrentTable().Rows();
    auto mark = [&](const char* name) { return rows.Mark(*rows.Find(name)); };
    EXPECT_EQ(mark("aardvark"), tui::RowMark::New);
    EXPECT_EQ(mark("gamma"), tui::RowMark::Changed);
    EXPECT_EQ(mark("beta"), tui::RowMark::None);
    EXPECT_EQ(mark("alpha"), tui::RowMark::Gone);
    // Four nodes from the answer and the row of alpha, which is still shown as gone, make five.
    EXPECT_NE(m.StatusLine().find("│ 5/5 nodes"), std::string::npos) << m.StatusLine();

    // The timer refreshes too, and a tick from before "r" is dropped.
    const int gets = fake.getNodesCalls;
    m.Update(DashTickMsg{0});
    EXPECT_EQ(fake.getNodesCalls, gets);
}

TEST_F(Dashboard, RequestsRunOffTheLoopAndKeysWorkMeanwhile) {
    DashboardModel m = open();
    const int gets = fake.getNodesCalls;
    // The key returns the request as work and the call count stays put until make() runs, so a
    // slow server cannot hold up the keys.
    tui::Immediate refresh = tui::RunImmediate(m.Update(key("r")));
    ASSERT_EQ(refresh.works.size(), 1u);
    EXPECT_TRUE(refresh.messages.empty());
    EXPECT_EQ(fake.getNodesCalls, gets) << "nothing was fetched on the loop";
    EXPECT_NE(m.StatusLine().find("…"), std::string::npos) << m.StatusLine();
    press(m, {"j"});
    EXPECT_EQ(m.SelectedName(), "beta");
    // A second "r" while the first is under way yields no work, so two answers cannot race each
    // other.
    EXPECT_TRUE(tui::RunImmediate(m.Update(key("r"))).works.empty()) << "one refresh at a time";
    // The selection moved to beta after the request was made, and the answer must not move it
    // back.
    tui::Deliver(m, refresh.works[0].make());
    EXPECT_EQ(m.SelectedName(), "beta");
    EXPECT_EQ(m.StatusLine().find("…"), std::string::npos) << m.StatusLine();
}

TEST_F(Dashboard, AnswersThatComeLateAreDropped) {
    DashboardModel m = open();
    auto stale = tui::MergeRows({{.Title = "NAME"}}, {"ghost"}, {}, nullptr);
    // The message carries the number 0 and arrives after the load in open() has been taken in, so
    // its rows must not replace the newer ones.
    m.Update(DashRowsMsg{DashTab::Nodes, 0, stale});
    EXPECT_FALSE(m.CurrentTable().Rows().Find("ghost"));

    press(m, {"enter"});
    const std::string shownDetail = m.DetailText();
    EXPECT_NE(shownDetail.find("NodeName: alpha"), std::string::npos) << shownDetail;
    press(m, {"esc"});
    // The pane is closed by now, so the text it last held has to stay.
    m.Update(DashDetailMsg{1, std::string("late")});
    EXPECT_EQ(m.DetailText(), shownDetail);
}

TEST_F(Dashboard, DetailPaneShowsTheServersAnswerOrItsFailure) {
    DashboardModel m = open();
    press(m, {"j", "enter"});
    // Opening the pane asks once, for the selected node.
    EXPECT_EQ(detailsAsked, std::vector<std::string>{"beta"});
    EXPECT_NE(m.View().PlainText().find("State: running"), std::string::npos) << m.View().PlainText();
    press(m, {"esc"});
    detailError = "received error status code: 404";
    press(m, {"enter"});
    // The failure takes the place of the details and names the node it was for, so the record
    // shown before cannot be mistaken for an answer.
    EXPECT_EQ(m.DetailText(), "Failed to get the details of node beta: received error status code: 404");

    press(m, {"esc", "3", "enter"});  // other tabs show the record they have
    EXPECT_EQ(m.Tab(), DashTab::Images);
    EXPECT_NE(m.DetailText().find("ImageName: rocky"), std::string::npos) << m.DetailText();
}

TEST_F(Dashboard, DetailIsYamlWithReadableDurationsAndSlashSearchesIt) {
    // A window of 12 lines leaves little room, so the line that is found has to be in view for the
    // screen check below to pass.
    DashboardModel m = open(80, 12);
    press(m, {"j", "enter"});
    EXPECT_NE(m.DetailText().find("LaunchTime: 4601000000000  # 1h16m41s"), std::string::npos) << m.DetailText();
    const std::vector<std::string> lines = tui::SplitLines(m.DetailText());
    // Gives the index of the first line with the text, or -1. It counts from 0 while the prompt
    // counts from 1, hence the + 1 where they are compared.
    auto lineOf = [&](std::string_view text) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    ASSERT_GT(lineOf("State: running"), 0);
    // Typed in capitals to show that the search ignores case.
    press(m, typed({"/", "STATE"}));
    EXPECT_EQ(m.PromptLine(), "/STATE█");
    press(m, {"enter"});
    EXPECT_EQ(m.PromptLine(), fmt::format("/STATE: line {} • n next • / search • esc close", lineOf("State: running") + 1));
    EXPECT_NE(m.View().PlainText().find("State: running"), std::string::npos) << m.View().PlainText();
    press(m, typed({"/", "no such text", "enter"}));
    EXPECT_EQ(m.PromptLine(), "Not found: no such text • / search • esc close");
    press(m, {"esc"});
    EXPECT_EQ(m.CurrentMode(), Mode::Browse);
}

TEST(DetailText, DurationsGetAReadableFormBeside) {
    // A note is added to a LaunchTime that is a whole number, taken as nanoseconds: 5000000000
    // gives 5s. The same digits under VolumeSize are a size and stay as they are, and so do a
    // quoted date and "12abc". The key is also found behind the "- " of a list item, and a missing
    // line end at the close is not added.
    struct Case {
        std::string yaml, shown;
    } cases[] = {
        {"LaunchTime: 4601000000000\n", "LaunchTime: 4601000000000  # 1h16m41s\n"},
        {"VM:\n  - LaunchTime: 5000000000\n  State: x", "VM:\n  - LaunchTime: 5000000000  # 5s\n  State: x"},
        {"LaunchTime: \"2024-05-03T12:00:00Z\"\n", "LaunchTime: \"2024-05-03T12:00:00Z\"\n"},
        {"VolumeSize: 4601000000000\n", "VolumeSize: 4601000000000\n"},
        {"LaunchTime: 12abc\n", "LaunchTime: 12abc\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithReadableDurations(c.yaml), c.shown) << c.yaml;
    EXPECT_EQ(FindLine("a\nbState\nc\nstate", "STATE", 0), 1);
    EXPECT_EQ(FindLine("a\nbState\nc\nstate", "state", 2), 3);
    EXPECT_EQ(FindLine("a\nbState\nc\nstate", "state", 4), 1) << "wraps past the end";
    EXPECT_EQ(FindLine("a\nb", "z", 0), -1);
}

TEST_F(Dashboard, TabsSwitchAndLoadTheirTables) {
    // shift+tab from the first tab wraps round to the last. Profiles has nothing to list, which
    // still has to leave an empty table and not the rows of Nodes.
    struct Case {
        std::vector<std::string> keys;
        DashTab tab;
        std::vector<std::string> shown;
    } cases[] = {
        {{"tab"}, DashTab::Profiles, {}},
        {{"tab", "tab"}, DashTab::Images, {"rocky"}},
        {{"shift+tab"}, DashTab::Environments, {"prod"}},
        {{"4", "1"}, DashTab::Nodes, {"alpha", "beta", "delta", "gamma"}},
    };
    for (const Case& c : cases) {
        DashboardModel m = open();
        press(m, c.keys);
        EXPECT_EQ(m.Tab(), c.tab) << c.keys.back();
        EXPECT_EQ(shown(m), c.shown) << c.keys.back();
    }
    DashboardModel m = open();
    press(m, {"4"});
    // The two pools of prod are joined with a comma into one cell.
    EXPECT_EQ(m.CurrentTable().Rows().Cell(0, 2), "a,b") << "the pools are named";
}

TEST_F(Dashboard, StatusLineAndFailures) {
    DashboardModel m = open();
    // The check stops before the time itself, which is not part of what is tested here.
    EXPECT_TRUE(m.StatusLine().starts_with("http://head:5000 (plain HTTP) │ 4/4 nodes │ refreshed ")) << m.StatusLine();
    press(m, {"/", "l"});
    // An "l" is in alpha and delta and in no pool or date, so two of four rows remain.
    EXPECT_NE(m.StatusLine().find("│ 2/4 nodes"), std::string::npos) << m.StatusLine();

    fake.nodesError = "Get \"http://head:5000/v1/veltro/vms\": connection refused\x1b[2J";
    press(m, {"esc", "r"});
    EXPECT_NE(m.StatusLine().find("error: Failed to get nodes: Get \"http://head:5000/v1/veltro/vms\": "
                                  "connection refused\\u001b[2J"),
              std::string::npos)
        << m.StatusLine();
    EXPECT_EQ(m.View().PlainText().find("\x1b[2J"), std::string::npos) << "server text is never obeyed";
    EXPECT_EQ(shown(m).size(), 4u) << "the rows from before stay";
}

TEST_F(Dashboard, AFailedRefreshKeepsTheLastGoodTimeMarksTheRowsStaleAndShowsTheWholeCause) {
    DashboardModel m = open(40, 24);
    const std::string good = m.StatusLine();
    // Cuts out "refreshed" with its eight characters of time, to find the same text again after
    // the failed refresh.
    const auto refreshed = good.substr(good.find("refreshed "), std::string("refreshed 00:00:00").size());
    EXPECT_FALSE(m.Stale());
    const std::string cause = "Get \"http://head:5000/v1/veltro/vms\": dial tcp 10.1.2.3:5000: connect: connection refused";
    fake.nodesError = cause;
    press(m, {"r"});
    EXPECT_TRUE(m.Stale());
    EXPECT_NE(m.StatusLine().find(refreshed + " (stale) │ failed "), std::string::npos) << m.StatusLine();
    // The cause, longer than the window is wide, wraps onto more status lines.
    std::vector<std::string> lines = tui::SplitLines(m.View().PlainText());
    ASSERT_EQ(lines.size(), 24u);
    std::string bottom;
    // Takes the six lowest lines, where the long cause is wrapped. Trailing blanks are fill and
    // are removed; the blank at which a row was broken was dropped by the wrap, so one is put back
    // between rows.
    for (std::size_t i = 18; i < lines.size(); ++i) {  // rows break at blanks: join them with one
        std::string row = lines[i];
        while (row.ends_with(' ')) row.pop_back();
        bottom += (bottom.empty() ? "" : " ") + row;
    }
    EXPECT_NE(bottom.find("error: Failed to get nodes: " + cause), std::string::npos) << bottom;
    EXPECT_EQ(shown(m).size(), 4u) << "the rows from before stay";
    // 21 is the normal height in 24 lines: the header and 20 rows. Extra status lines are taken
    // from the table so that the screen keeps its size.
    EXPECT_LT(m.CurrentTable().Height(), 21) << "the table gave the status line its room";

    fake.nodesError.reset();
    press(m, {"r"});
    EXPECT_FALSE(m.Stale());
    EXPECT_EQ(m.StatusLine().find("error"), std::string::npos) << m.StatusLine();
    // One good refresh clears the error and gives the table its lines back.
    EXPECT_EQ(m.CurrentTable().Height(), 21);
}

TEST_F(Dashboard, AMessageBelongsToTheTabItCameFrom) {
    DashboardModel m = open();
    press(m, {"2", "d"});
    EXPECT_EQ(m.Message(), "Profiles are read-only here");
    press(m, {"3"});
    EXPECT_EQ(m.Message(), "");
    // The empty second field means that the removal succeeded. The message is kept for the Nodes
    // tab and must not show on Images, which is open now.
    m.Update(DashRemovedMsg{"beta", {}});  // a removal that ends while another tab shows
    EXPECT_EQ(m.Message(), "");
    press(m, {"2"});
    EXPECT_EQ(m.Message(), "Profiles are read-only here");
    press(m, {"1"});
    EXPECT_EQ(m.Message(), "Removed node beta");
}

TEST_F(Dashboard, AWorkerThatThrowsIsShownAsAFailureAndTheNextRefreshWorks) {
    bool throwOnce = false;
    auto b = std::make_shared<Backend>(*backend());
    auto nodes = b->GetNodes;
    b->GetNodes = [&throwOnce, nodes](const quarl::Server& s) -> quarl::Result<quarl::List<quarl::NodeSimpleInfo>> {
        // exchange reads the flag and clears it in one go, so a single call throws and the retry
        // gets the real list.
        if (std::exchange(throwOnce, false)) throw std::runtime_error("out of memory");
        return nodes(s);
    };
    quarl::Server server;
    // The model is built here and not with open(), because open() would run the first load before
    // the test could look at the failure.
    DashboardModel m(server, {.refresh = std::chrono::milliseconds(5000), .now = [] { return Clock::time_point{}; }}, b);
    tui::Deliver(m, tui::WindowSizeMsg{80, 24});
    throwOnce = true;
    tui::Immediate first = tui::RunImmediate(m.Init());
    ASSERT_EQ(first.works.size(), 1u);
    // make() must not let the exception out: it comes back as a message, which Update treats like
    // a failed request.
    tui::Immediate next = tui::RunImmediate(m.Update(first.works[0].make()));
    EXPECT_NE(m.StatusLine().find("error: Failed to get nodes: out of memory"), std::string::npos) << m.StatusLine();
    EXPECT_EQ(m.StatusLine().find("…"), std::string::npos) << "no longer loading: " << m.StatusLine();
    // Without a tick after the failure the dashboard would stay on its error until a key was
    // pressed.
    ASSERT_EQ(next.ticks.size(), 1u) << "the next refresh is scheduled";
    tui::Deliver(m, next.ticks[0].make());
    EXPECT_EQ(shown(m), (std::vector<std::string>{"alpha", "beta", "delta", "gamma"}));
    EXPECT_EQ(m.StatusLine().find("error:"), std::string::npos) << m.StatusLine();
}

TEST_F(Dashboard, TheStatusLineNamesTheContextInUse) {
    quarl::Server server;
    server.BaseURL = "https://head:8443";
    // A client certificate together with an https address turns the note behind the address into
    // mutual TLS.
    server.PemPath = "client.pem";
    server.Context = "prod";
    DashboardModel m(server, {.refresh = std::chrono::milliseconds(5000), .now = [] { return Clock::time_point{}; }},
                     backend());
    tui::Deliver(m, tui::WindowSizeMsg{80, 24});
    EXPECT_TRUE(m.StatusLine().starts_with("context prod │ https://head:8443 (mutual TLS) │ ")) << m.StatusLine();
}

TEST_F(Dashboard, NamesWithControlCharactersAreShownEscapedAndRequestedAsTheyAre) {
    fake.nodes = quarl::Vector<quarl::NodeSimpleInfo>{{"red\x1b[31mnode", "cpu", ""}};
    DashboardModel m = open();
    press(m, {"d"});
    // The name is escaped wherever it is drawn, yet the request needs the bytes the server knows
    // it by, so the escaped form must not be sent back.
    EXPECT_EQ(m.PromptLine(), "Remove node red\\u001b[31mnode? (y/N)");
    EXPECT_EQ(m.View().PlainText().find("\x1b[31mnode"), std::string::npos);
    press(m, {"y"});
    EXPECT_EQ(fake.removed, std::vector<std::string>{"red\x1b[31mnode"});
}

TEST_F(Dashboard, FitsEverySizeDownToTiny) {
    for (auto [w, h] : std::vector<std::pair<int, int>>{{80, 24}, {40, 10}, {20, 4}, {10, 2}, {1, 1}, {0, 0}}) {
        DashboardModel m = open(w, h);
        press(m, {"j", "enter"});
        // The elements of a braced list are evaluated from left to right, so the first view is the
        // detail pane and the second, after esc and "?", is the help.
        for (const tui::Canvas& view : {m.View(), (press(m, {"esc", "?"}), m.View())}) {
            // The canvas must match the window exactly, down to 0 by 0, with no row or cell over.
            EXPECT_EQ(view.Height(), h) << w << "x" << h;
            EXPECT_EQ(view.Width(), w) << w << "x" << h;
        }
    }
    DashboardModel m = open(80, 24);
    const tui::Canvas screen = m.View();
    EXPECT_EQ(screen.StyleAt(0, 1).attrs, tui::kReverse | tui::kBold);  // the tab showing
    // The first tab's label ends at column 8, so column 10 lies in the second, which is not
    // showing.
    EXPECT_EQ(screen.StyleAt(0, 10).attrs, 0);
    EXPECT_EQ(screen.StyleAt(2, 2).attrs, tui::kReverse);  // the selected row
    EXPECT_EQ(screen.StyleAt(23, 79).attrs, tui::kReverse);  // the status line, across the width
    std::vector<std::string> lines = tui::SplitLines(screen.PlainText());
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_TRUE(lines[0].starts_with(" 1 Nodes  2 Profiles  3 Images  4 Environments")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("  NAME ▲")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("  alpha")) << lines[2];
    EXPECT_TRUE(lines[23].starts_with("http://head:5000")) << lines[23];
}

// The workers of every tab run at once, as the program runs them, and trace
// into the one held trace: nothing is written while the screen is up, and
// each request's line comes out whole afterwards.
TEST_F(Dashboard, TraceFromWorkersOfEveryTabAtOnceIsHeldWhole) {
    std::ostringstream target;
    quarl::Server server;
    server.BaseURL = "http://head:5000";
    server.Trace = &target;
    BackendPtr inner = backend();
    // The tracing functions write to the Trace of the server they are called with, so they follow
    // whichever server the model was given.
    auto traced = std::make_shared<Backend>(*inner);
    traced->GetNodes = [inner](const quarl::Server& s) {
        fmt::print(*s.Trace, "vesk: GET {}/v1/veltro/vms -> 200\n", s.BaseURL);
        return inner->GetNodes(s);
    };
    traced->GetResource = [inner](const quarl::Server& s, const std::string& type, const std::string& name) {
        fmt::print(*s.Trace, "vesk: GET {}/v1/{} -> 200\n", s.BaseURL, type);
        return inner->GetResource(s, type, name);
    };
    // The model must be built from held.server and held.backend. With the originals the trace
    // would go straight to target while the screen is up.
    HeldTracing held = HoldTrace(server, traced, /*sharesScreen=*/true);
    DashboardModel m(held.server, {.refresh = std::chrono::milliseconds(5000), .now = [] { return Clock::time_point{}; }},
                     held.backend);
    tui::Deliver(m, tui::WindowSizeMsg{80, 24});
    std::vector<tui::Cmd> works = tui::RunImmediate(m.Init()).works;
    // A tab asks for its rows when it is first opened. With the nodes from Init that makes four
    // pieces of work, none of them run so far.
    for (const char* tab : {"2", "3", "4"})
        for (tui::Cmd& work : tui::RunImmediate(m.Update(key(tab))).works) works.push_back(std::move(work));
    ASSERT_EQ(works.size(), 4u);
    // The JSON parser picks its implementation on first use through an
    // atomic pointer, whose ordering helgrind cannot see: picked here first.
    (void)simdjson::get_active_implementation()->name();
    // Sized beforehand, so the threads write to separate elements and the vector does not grow
    // under them.
    std::vector<std::optional<tui::Msg>> answers(works.size());
    {
        // The threads join when this vector goes out of scope, at the end of the block, so the
        // answers are complete before they are read below.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < works.size(); ++i)
            threads.emplace_back([&works, &answers, i] { answers[i] = works[i].make(); });
    }
    EXPECT_EQ(target.str(), "");
    // The answers are delivered on this thread, one after the other, since the model itself is not
    // shared with the workers. The last tab opened was the fourth, so prod is what shows.
    for (auto& answer : answers) tui::Deliver(m, *answer);
    EXPECT_EQ(shown(m), std::vector<std::string>{"prod"});
    // The lines collected so far are written to target here.
    held.release();
    std::vector<std::string> lines = tui::SplitLines(target.str());
    ASSERT_EQ(lines.size(), 6u) << target.str();  // the heading, four requests, and the empty end
    // The requests finish in no fixed order, so the four lines between the heading and the empty
    // end are sorted before they are compared.
    std::sort(lines.begin() + 1, lines.end() - 1);
    EXPECT_EQ(lines[1], "vesk: GET http://head:5000/v1/envs -> 200");
    EXPECT_EQ(lines[2], "vesk: GET http://head:5000/v1/images -> 200");
    EXPECT_EQ(lines[3], "vesk: GET http://head:5000/v1/profiles -> 200");
    EXPECT_EQ(lines[4], "vesk: GET http://head:5000/v1/veltro/vms -> 200");
}

}  // namespace
}  // namespace ui
