// The Rivlo TUI in a real terminal: vesk runs with no sub-command inside a
// tmux pane of 80x24 cells against the simulator; the tests type keys and
// read the pane.

#include <cstdlib>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/terminal.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// A tmux server of its own with one pane running `vesk` (with `args`)
// between two lines from the shell, so that the shell's screen can be seen
// after it ends.
class Pane {
public:
    Pane(const Sim& sim, const Home& home, const std::string& args = "") {
        // The server's socket and configuration live beside the home directory and go with it.
        socket_ = home.path() + "/../tmux.sock";
        config_ = home.path() + "/../tmux.conf";
        // With the status line off, all 24 rows belong to the pane, which the tests that look at
        // row 23 need. An escape time of 0 keeps tmux from holding back an Escape to see whether
        // more of a key sequence follows.
        writeFile(config_, "set -g default-terminal \"screen-256color\"\nset -g escape-time 0\nset -g status off\n");
        // `args` is appended as it stands, so it must begin with a space, as in " --debug". The
        // long sleep keeps the pane alive after vesk ends; without it the session would close and
        // its last screen could not be captured.
        std::string script = "printf 'shell-before\\n'; " + veskInCleanEnvironment(sim, home) + args +
                             "; echo \"vesk-exit=$?\"; sleep 3600";
        // The session starts detached, so the tests need no terminal of their own. tmux reads the
        // configuration only when a server starts, which is why `-f` is given here and not in the
        // later calls.
        tmux({"-S", socket_, "-f", config_, "new-session", "-d", "-x", "80", "-y", "24", script});
    }
    // Some tests return with vesk still running and the shell would sleep on for an hour, so the
    // whole server is ended, not just the program.
    ~Pane() { tmux({"-S", socket_, "kill-server"}); }

    // Without `-e` tmux prints plain text, and it trims the spaces at the end of each row, so
    // tests can compare whole rows without padding.
    std::string Capture() const { return tmux({"-S", socket_, "capture-pane", "-p", "-t", "0"}, true); }
    /// Whether the program has the terminal report the mouse.
    bool MouseReported() const {
        return tmux({"-S", socket_, "display-message", "-p", "-t", "0", "#{mouse_any_flag}"}, true).starts_with("1");
    }
    // Splits one capture into rows, so an index is the screen row counted from 0. A caller checks
    // the size before it reads a far row.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(Capture());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Takes tmux key names such as "Enter" or "C-c" and sends them in order. It does not wait for
    // the program to react, so a test must wait for some text before it reads the screen.
    void Keys(const std::vector<std::string>& keys) const {
        std::vector<std::string> args = {"-S", socket_, "send-keys", "-t", "0"};
        args.insert(args.end(), keys.begin(), keys.end());
        tmux(args);
    }
    // `-l` sends the text letter by letter; without it tmux would take a word that is also a key
    // name for that key.
    void Type(const std::string& text) const { tmux({"-S", socket_, "send-keys", "-t", "0", "-l", text}); }
    // Changes the window under the running program and returns without waiting for a redraw.
    void Resize(int width, int height) const {
        tmux({"-S", socket_, "resize-window", "-t", "0", "-x", std::to_string(width), "-y", std::to_string(height)});
    }

    /// Polls the pane until it shows `text` (or, with `present` false, no longer does).
    bool WaitFor(const std::string& text, bool present = true) const {
        auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            // One comparison serves both directions: found and wanted, or missing and not wanted.
            // A condition that already holds succeeds on the first look, before any key just sent
            // has had an effect.
            if ((Capture().find(text) != std::string::npos) == present) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    /// Presses `key` and waits for `text` to show.
    bool Press(const std::string& key, const std::string& text) const {
        // `text` should be something the present screen does not show, or the wait ends before the
        // key has acted.
        Keys({key});
        return WaitFor(text);
    }

private:
    std::string socket_;
    std::string config_;
};

// Compares the whole target, so "/v1/veltro/vm" does not count requests for "/v1/veltro/vms".
int count(const std::vector<Logged>& log, const std::string& method, const std::string& target) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Logged& l) {
        return l.method == method && l.target == target;
    }));
}

// GoogleTest builds a new fixture for each test, so every test has its own simulator, home and
// tmux server and starts on a freshly opened menu.
class Tui : public testing::Test {
protected:
    void SetUp() override {
        auto end = std::chrono::steady_clock::now() + 10s;
        std::string screen;
        while (std::chrono::steady_clock::now() < end) {
            screen = pane.Capture();
            if (screen.find("5 items") != std::string::npos) return;
            // If vesk has already ended the menu can no longer come, so the loop stops early and
            // the failure shows the screen at once instead of after ten seconds.
            if (screen.find("vesk-exit=") != std::string::npos) break;
            std::this_thread::sleep_for(20ms);
        }
        FAIL() << "vesk did not open the menu:\n" << screen;
    }

    /// Ends the program with `key` and checks that the shell's screen is back.
    void ExpectEndsWith(const std::string& key) {
        pane.Keys({key});
        // The 0 is part of the text, so a program that ends with another status, or does not end,
        // fails here after the timeout.
        ASSERT_TRUE(pane.WaitFor("vesk-exit=0")) << key << "\n" << pane.Capture();
        std::string screen = pane.Capture();
        // Both checks are needed: the line printed before vesk started must be visible again, and
        // nothing of the menu may be left over it.
        EXPECT_NE(screen.find("shell-before"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("List Nodes"), std::string::npos) << screen;
    }

    // The order of these members matters: the pane's constructor uses the simulator and the home,
    // and destruction in reverse order stops tmux before either of them goes.
    Sim sim = Sim::start();
    Home home;
    Pane pane{sim, home};
};

TEST_F(Tui, MenuShowsItsFiveEntries) {
    std::vector<std::string> lines = pane.Lines();
    // Row 17 is the last one read below. Each entry takes a title, a description and a blank row,
    // so titles stand at rows 4, 7, 10, 13 and 16, and the bar marks the selected one.
    ASSERT_GE(lines.size(), 18u);
    EXPECT_EQ(lines[0], "   List");
    EXPECT_EQ(lines[4], "│ List Nodes");
    EXPECT_EQ(lines[5], "│ View current Rivlo node information");
    EXPECT_EQ(lines[7], "  Add Node");
    EXPECT_EQ(lines[10], "  Remove Node");
    EXPECT_EQ(lines[13], "  View Profiles");
    EXPECT_EQ(lines[16], "  Exit");
    EXPECT_EQ(lines[17], "  Exit Rivlo CLI");
    EXPECT_FALSE(pane.MouseReported()) << "the menu leaves the mouse to the terminal";
    ExpectEndsWith("q");
}

TEST_F(Tui, ListNodesAndBackWithEsc) {
    ASSERT_TRUE(pane.Press("Enter", "Rivlo Nodes")) << pane.Capture();
    ASSERT_TRUE(pane.WaitFor("\"NodeName\": \"node-a1\""));
    std::vector<std::string> lines = pane.Lines();
    // The heading up to "├" takes 15 cells, and 65 dashes fill the row to the pane's 80.
    EXPECT_EQ(lines[1], "│ Rivlo Nodes ├" + std::string(65, '-'));
    EXPECT_EQ(lines[3], "[");
    ASSERT_TRUE(pane.Press("Escape", "5 items"));
    ASSERT_TRUE(pane.Press("Enter", "Rivlo Nodes"));
    // Two openings make two requests: the list is fetched anew each time, not kept from the first
    // visit.
    EXPECT_EQ(count(sim.requests(), "GET", "/v1/veltro/vms"), 2);
    ASSERT_TRUE(pane.Press("Escape", "5 items"));
    ExpectEndsWith("Escape");
}

TEST_F(Tui, ViewProfiles) {
    pane.Keys({"Down", "Down", "Down"});
    ASSERT_TRUE(pane.WaitFor("│ View Profiles"));
    ASSERT_TRUE(pane.Press("Enter", "\"Profiles\": [")) << pane.Capture();
    // The profiles appear under the same "Rivlo Nodes" heading as the node list, so only the body
    // and the request tell the two screens apart.
    EXPECT_TRUE(pane.Lines()[1].starts_with("│ Rivlo Nodes ├-"));
    EXPECT_EQ(count(sim.requests(), "GET", "/v1/profiles"), 1);
}

TEST_F(Tui, AddNodeFormSubmitsAndShowsTheOutcome) {
    pane.Keys({"Down"});
    ASSERT_TRUE(pane.WaitFor("│ Add Node"));
    ASSERT_TRUE(pane.Press("Enter", "Rivlo New Node"));
    pane.Type("web-9/");  // the slash is refused
    pane.Keys({"Tab"});
    pane.Type("cpu");
    pane.Keys({"Tab"});
    pane.Type("default");
    pane.Keys({"Tab"});
    pane.Type("2a");  // the letter is refused
    pane.Keys({"Tab"});
    pane.Type("4096");
    // Three tabs lead from the fifth input to the eighth and leave the sixth and seventh empty.
    pane.Keys({"Tab", "Tab", "Tab"});
    pane.Type("rocky-9");
    // Keys are handled in order, so once the last text typed is visible the earlier inputs are
    // drawn too and the rows can be read.
    ASSERT_TRUE(pane.WaitFor("rocky-9"));
    std::vector<std::string> lines = pane.Lines();
    EXPECT_EQ(lines[0], "Rivlo New Node");
    EXPECT_EQ(lines[1], "Node Name");
    EXPECT_EQ(lines[2], "web-9");
    EXPECT_EQ(lines[7], "VM Information");
    EXPECT_EQ(lines[9], "2");
    pane.Keys({"Tab", "Tab"});  // to the last input: Enter there submits
    ASSERT_TRUE(pane.Press("Enter", "Node added successfully!")) << pane.Capture();
    EXPECT_TRUE(pane.WaitFor("Press Esc to return to the main menu"));
    std::vector<Logged> log = sim.requests();
    // Exactly one POST may have been sent; this also guarantees that the search below finds an
    // entry to dereference.
    ASSERT_EQ(count(log, "POST", "/v1/veltro/vm"), 1);
    auto post = std::find_if(log.begin(), log.end(), [](const Logged& l) { return l.method == "POST"; });
    // The body is compared byte for byte, keys in alphabetical order. Numeric inputs arrive as
    // JSON numbers, and inputs left empty are sent as 0, false or an empty string rather than left
    // out.
    EXPECT_EQ(post->body, R"({"NodeName":"web-9","PoolName":"cpu","ProfileName":"default","VM":{"CPUs":2,)"
                          R"("EnableWO":false,"ImageName":"rocky-9","MaxMemory":4096,"MinMemory":0,)"
                          R"("PrefixCount":0,"UserData":"","VolumeSize":0}})");
    ASSERT_TRUE(pane.Press("Escape", "5 items"));
}

TEST_F(Tui, RemoveNodeChooserRemovesTheHighlightedNode) {
    pane.Keys({"Down", "Down"});
    ASSERT_TRUE(pane.WaitFor("│ Remove Node"));
    ASSERT_TRUE(pane.Press("Enter", "Select node to remove"));
    ASSERT_TRUE(pane.WaitFor("(•) node-a1"));
    ASSERT_TRUE(pane.Press("Down", "(•) node-a2"));
    pane.Keys({"Enter"});
    // Waits for the name to vanish, since "node-a2" is on the screen when Enter is sent.
    ASSERT_TRUE(pane.WaitFor("node-a2", false)) << pane.Capture();
    EXPECT_TRUE(pane.WaitFor("(•) node-a1"));
    EXPECT_EQ(count(sim.requests(), "DELETE", "/v1/veltro/vm/node-a2"), 1);
    // One request filled the chooser when it opened, the other reloaded it after the removal.
    EXPECT_EQ(count(sim.requests(), "GET", "/v1/veltro/vms"), 2);
}

TEST_F(Tui, FilterToExitThenEnterTwice) {
    ASSERT_TRUE(pane.Press("/", "Filter:"));
    pane.Type("Exit");
    // Of the five entries one matches, so four are filtered out. The first Enter below only
    // accepts the filter; the second chooses the remaining entry, which ends the program.
    ASSERT_TRUE(pane.WaitFor("1 item • 4 filtered"));
    ASSERT_TRUE(pane.Press("Enter", "“Exit” 1 item"));
    ExpectEndsWith("Enter");
}

// The expected status is 0, so Ctrl+C has to reach the program as a key and end it in order, not
// kill it by signal.
TEST_F(Tui, CtrlCEnds) { ExpectEndsWith("C-c"); }
// A suspended vesk would never let the shell print its exit line, and the wait would time out.
TEST_F(Tui, CtrlZEndsAndDoesNotSuspend) { ExpectEndsWith("C-z"); }
TEST_F(Tui, EscOnTheMenuEnds) { ExpectEndsWith("Escape"); }

TEST_F(Tui, AResizeWhileAScreenShowsChangesNeitherScreenNorMenu) {
    ASSERT_TRUE(pane.Press("Enter", "Rivlo Nodes"));
    pane.Resize(100, 30);
    ASSERT_TRUE(pane.WaitFor("node-a1"));
    // No text announces that a resize has been handled when nothing is meant to change, so the
    // test allows a fixed time for a wrong redraw to appear.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(pane.Lines()[1], "│ Rivlo Nodes ├" + std::string(65, '-'));
    ASSERT_TRUE(pane.Press("Escape", "5 items"));
    std::vector<std::string> lines = pane.Lines();
    ASSERT_GE(lines.size(), 24u);
    EXPECT_NE(lines[23].find("↑/k up"), std::string::npos) << pane.Capture();  // still 24 rows high
    ASSERT_TRUE(pane.Press("Enter", "Rivlo Nodes"));
    // A screen opened after the resize also keeps the starting width: 15 cells of heading and 65
    // dashes make 80, not 100.
    EXPECT_EQ(pane.Lines()[1], "│ Rivlo Nodes ├" + std::string(65, '-'));
    ASSERT_TRUE(pane.Press("Escape", "5 items"));
    ExpectEndsWith("q");
}

TEST_F(Tui, ASlowNodeListShowsFetchingAndKeysActAtOnce) {
    sim.fault(R"({"method":"GET","path":"/v1/veltro/vms","delay_ms":3000})");
    ASSERT_TRUE(pane.Press("Enter", "Fetching node info...")) << pane.Capture();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(pane.Press("Escape", "5 items"));  // back while the answer is still out
    // The answer takes three seconds, so less than one second shows that Escape did not wait for
    // it. The same bound below covers leaving the program altogether.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    ASSERT_TRUE(pane.Press("Enter", "Fetching node info..."));
    start = std::chrono::steady_clock::now();
    ExpectEndsWith("C-c");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(Tui, TheChooserKeepsTheHighlightedNodeOnScreen) {
    std::string nodes = "[";
    // Builds a JSON array with a comma before every element but the first. Sixty nodes are far
    // more than 24 rows can show.
    for (int i = 0; i < 60; ++i) nodes += (i ? "," : "") + std::string(R"({"NodeName":"node-)") + std::to_string(i) + "\"}";
    sim.putData("nodes", nodes + "]");
    pane.Keys({"Down", "Down"});
    ASSERT_TRUE(pane.WaitFor("│ Remove Node"));
    ASSERT_TRUE(pane.Press("Enter", "(•) node-0")) << pane.Capture();
    // Up from the first node wraps round to the last, which forces the list to scroll.
    ASSERT_TRUE(pane.Press("Up", "(•) node-59")) << pane.Capture();
    std::vector<std::string> lines = pane.Lines();
    ASSERT_GE(lines.size(), 24u) << pane.Capture();
    EXPECT_EQ(lines[0], "Select node to remove");
    EXPECT_EQ(lines[21], "(•) node-59");
    EXPECT_EQ(lines[23], "(press ESC to return to main menu)");
    pane.Keys({"Enter"});  // removes the node that is shown
    ASSERT_TRUE(pane.WaitFor("(•) node-0")) << pane.Capture();
    EXPECT_EQ(count(sim.requests(), "DELETE", "/v1/veltro/vm/node-59"), 1);
    ASSERT_TRUE(pane.Press("Escape", "5 items"));
    EXPECT_NE(pane.Capture().find("│ Remove Node"), std::string::npos);  // the chooser's keys left the menu alone
}

TEST_F(Tui, TheFormInASmallWindowShowsTheInputThatTakesTheKeys) {
    pane.Resize(40, 10);
    pane.Keys({"Down"});
    ASSERT_TRUE(pane.WaitFor("│ Add Node"));
    ASSERT_TRUE(pane.Press("Enter", "Node Name")) << pane.Capture();
    pane.Type("tiny-1");
    for (const char* text : {"cpu", "default"}) {
        pane.Keys({"Tab"});
        pane.Type(text);
    }
    // The third input has the keys, so seven more tabs reach the tenth and last, the volume size,
    // where Enter submits.
    for (int i = 0; i < 7; ++i) pane.Keys({"Tab"});
    pane.Type("12");
    ASSERT_TRUE(pane.WaitFor("Volume Size")) << pane.Capture();
    std::vector<std::string> lines = pane.Lines();
    auto label = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Volume Size"); });
    ASSERT_NE(label, lines.end()) << pane.Capture();
    // The value stands on the row below its label, so a label on the last captured row would leave
    // nothing to read.
    ASSERT_NE(label + 1, lines.end()) << pane.Capture();
    EXPECT_TRUE((label + 1)->starts_with("12")) << pane.Capture();
    ASSERT_TRUE(pane.Press("Enter", "Node added successfully!")) << pane.Capture();
    std::vector<Logged> log = sim.requests();
    auto post = std::find_if(log.begin(), log.end(), [](const Logged& l) { return l.method == "POST"; });
    ASSERT_NE(post, log.end());
    EXPECT_NE(post->body.find(R"("NodeName":"tiny-1","PoolName":"cpu","ProfileName":"default")"), std::string::npos)
        << post->body;
    EXPECT_NE(post->body.find(R"("VolumeSize":12)"), std::string::npos) << post->body;
}

TEST_F(Tui, ANodeNameWithAnEscapeSequenceIsShownNotObeyed) {
    sim.putData("nodes", R"([{"NodeName":"evil\u001b[31mred"}])");
    pane.Keys({"Down", "Down"});
    ASSERT_TRUE(pane.WaitFor("│ Remove Node"));
    ASSERT_TRUE(pane.Press("Enter", "(•) evil\\u001b[31mred")) << pane.Capture();
    // `-e` keeps colours in the capture as escape sequences; the plain capture would not reveal
    // that the name had turned the text red. The socket path must match the one Pane builds.
    std::string styled = tmux({"-S", home.path() + "/../tmux.sock", "capture-pane", "-p", "-e", "-t", "0"}, true);
    EXPECT_EQ(styled.find("\x1b[31m"), std::string::npos) << styled;  // nothing drawn in red
}

// The old way through the terminal dropped what took no cell of its own: a
// combining mark is shown with its letter, a wide character whole, and a
// bidirectional override as its escape.
TEST_F(Tui, CombiningMarksAndWideCharactersReachTheScreen) {
    sim.putData("nodes", R"([{"NodeName":"cafe\u0301-\u6f22\u5b57-\u202eevil"}])");
    pane.Keys({"Down", "Down"});
    ASSERT_TRUE(pane.WaitFor("│ Remove Node"));
    // The accent is compared as a separate mark after the "e", so a single composed letter would
    // not match. The doubled backslash expects the override as visible text.
    ASSERT_TRUE(pane.Press("Enter", "(•) cafe\u0301-漢字-\\u202eevil")) << pane.Capture();
}

// This test builds its own pane because the fixture passes no arguments, and its suite has another
// name because GoogleTest does not allow TEST and TEST_F in one suite.
TEST(TuiDebug, TraceLinesWaitUntilTheTerminalIsBack) {
    Sim sim = Sim::start();
    Home home;
    Pane pane(sim, home, " --debug");
    ASSERT_TRUE(pane.WaitFor("5 items")) << pane.Capture();
    ASSERT_TRUE(pane.Press("Enter", "\"NodeName\": \"node-a1\"")) << pane.Capture();
    EXPECT_EQ(pane.Capture().find("vesk: GET"), std::string::npos) << pane.Capture();
    // The menu is back before q is sent: an Esc and a q that arrive together
    // read as alt+q.
    ASSERT_TRUE(pane.Press("Escape", "5 items")) << pane.Capture();
    pane.Keys({"q"});
    ASSERT_TRUE(pane.WaitFor("vesk-exit=0")) << pane.Capture();
    std::string screen = pane.Capture();
    std::string traced = "vesk: GET http://127.0.0.1:" + std::to_string(sim.port()) + "/v1/veltro/vms -> 200";
    EXPECT_NE(screen.find(traced), std::string::npos) << screen;
    // The trace must stand below the shell's first line, which shows that it was written after the
    // shell's screen came back.
    EXPECT_LT(screen.find("shell-before"), screen.find(traced)) << screen;
    EXPECT_EQ(screen.find("List Nodes"), std::string::npos) << screen;
}

}  // namespace
}  // namespace e2e
