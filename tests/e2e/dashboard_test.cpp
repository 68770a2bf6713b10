// `vesk dashboard` in a real terminal: a tmux pane against the simulator;
// the tests type keys, read the pane and check what the simulator received.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/terminal.h"

namespace e2e {
namespace {

// Counts the logged requests with this method. An empty `target` matches any path, which lets a
// test show that no request of a kind was sent at all.
int count(const std::vector<Logged>& log, const std::string& method, const std::string& target = "") {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Logged& l) {
        return l.method == method && (target.empty() || l.target == target);
    }));
}

// Each test has its own simulator, home and pane. The pane is optional because Open() starts it
// late, after a test has prepared the simulator. It is declared last and so destroyed first, while
// the home and the server that its program uses still exist.
class Dashboard : public testing::Test {
protected:
    /// Starts `vesk dashboard` with `args` between two shell lines, and waits for the table.
    void Open(const std::string& args = "--refresh 0", int width = 80, int height = 24) {
        // "shell-before" must be visible again after the dashboard ends, which shows that the
        // normal screen came back. The exit status is printed for the tests to wait on, and the
        // sleep keeps the pane alive.
        const std::string script = "printf 'shell-before\\n'; " + veskInCleanEnvironment(sim, home) +
                                   " dashboard " + args + "; echo \"vesk-exit=$?\"; sleep 3600";
        pane.emplace(home.path() + "/..", script, width, height);
        // Every test that calls Open() needs a node of this name in the simulator's list, or the
        // wait fails.
        ASSERT_TRUE(pane->WaitFor("node-a2")) << pane->Capture();
    }

    void ExpectEndsWith(const std::string& key) {
        pane->Keys({key});
        ASSERT_TRUE(pane->WaitFor("vesk-exit=0")) << key << "\n" << pane->Capture();
        // Captured after the exit line has appeared; earlier, the alternate screen could still be
        // showing.
        const std::string screen = pane->Capture();
        EXPECT_NE(screen.find("shell-before"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("NAME"), std::string::npos) << "the alternate screen is gone\n" << screen;
    }

    Sim sim = Sim::start();
    Home home;
    std::optional<TmuxPane> pane;
};

TEST_F(Dashboard, ShowsTheNodesAndTheServerThenQRestoresTheTerminal) {
    Open();
    // On a screen of 24 lines, index 0 is the tab bar, 1 the table header, 2 to 4 the three nodes
    // sorted by name, and 23 the status line.
    std::vector<std::string> lines = pane->Lines();
    ASSERT_GE(lines.size(), 24u) << pane->Capture();
    EXPECT_TRUE(lines[0].starts_with(" 1 Nodes  2 Profiles  3 Images  4 Environments")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("  NAME ▲   POOL    AGE    LAUNCHED")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("  gpu-1    gpu     ")) << lines[2];
    EXPECT_NE(lines[2].find(" 2y "), std::string::npos) << "an age in years: " << lines[2];
    EXPECT_NE(lines[2].find("2024-05-03T12:00:00Z"), std::string::npos) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("  node-a1  cpu")) << lines[3];
    EXPECT_TRUE(lines[4].starts_with("  node-a2  cpu")) << lines[4];
    const std::string address = "http://127.0.0.1:" + std::to_string(sim.port());
    EXPECT_TRUE(lines[23].starts_with(address + " (plain HTTP) │ 3/3 nodes │ refreshed ")) << lines[23];
    // `--refresh 0` turns the periodic refresh off, so the first load is the one request.
    EXPECT_EQ(count(sim.requests(), "GET", "/v1/veltro/vms"), 1);
    ExpectEndsWith("q");
}

TEST_F(Dashboard, AClickSelectsARowAndAHeaderClickSortsThenQuittingStopsMouseReports) {
    Open();
    EXPECT_TRUE(pane->MouseReported());
    // Rows count from 0 as in Lines(), so row 3 is node-a1. The cursor starts on gpu-1; the prompt
    // after "d" names node-a1 only if the click moved it.
    pane->Click(4, 3);  // node-a1's row, between the others
    pane->Keys({"d"});
    ASSERT_TRUE(pane->WaitFor("Remove node node-a1? (y/N)")) << pane->Capture();
    pane->Keys({"n"});
    const std::string header = pane->Lines()[1];
    const auto pool = header.find("POOL");
    ASSERT_NE(pool, std::string::npos) << header;
    // find() counts bytes. POOL starts at byte 13 but, as the arrow before it has two extra bytes,
    // at cell 11; 13 - 1 = 12 is thus inside the word, which covers cells 11 to 14.
    pane->Click(static_cast<int>(pool) - 1, 1);  // "▲" is one cell of three bytes, before POOL
    ASSERT_TRUE(pane->WaitFor("POOL ▲")) << pane->Capture();
    // A second click on the column that already sorts the table reverses the order.
    pane->Click(static_cast<int>(pool) - 1, 1);
    ASSERT_TRUE(pane->WaitFor("POOL ▼")) << pane->Capture();
    ExpectEndsWith("q");
    EXPECT_FALSE(pane->MouseReported());
}

TEST_F(Dashboard, SigtermAlsoStopsMouseReports) {
    Open();
    ASSERT_TRUE(pane->MouseReported());
    const int pid = pane->ChildPid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    // A program ended by a signal shows in the shell as 128 plus its number: 128 + 15 for SIGTERM.
    // The dashboard still has to restore the terminal on this path.
    ASSERT_TRUE(pane->WaitFor("vesk-exit=143")) << pane->Capture();
    EXPECT_FALSE(pane->MouseReported());
    EXPECT_NE(pane->Capture().find("shell-before"), std::string::npos) << pane->Capture();
}

TEST_F(Dashboard, CtrlCAlsoRestoresTheTerminal) {
    Open();
    ExpectEndsWith("C-c");
}

TEST_F(Dashboard, SlashAndANameNarrowTheTable) {
    Open();
    // The text may match anywhere in a name: "a2" finds node-a2 although the name does not start
    // with it. The table narrows while typing, without Enter.
    pane->Keys({"/", "a", "2"});
    ASSERT_TRUE(pane->WaitFor("│ 1/3 nodes")) << pane->Capture();
    std::vector<std::string> lines = pane->Lines();
    EXPECT_TRUE(lines[2].starts_with("  node-a2")) << lines[2];
    EXPECT_EQ(lines[3], "") << pane->Capture();
    // The filter is edited on the line just above the status line, and the block is its cursor.
    EXPECT_EQ(lines[22], "/a2█");
    pane->Keys({"Escape"});
    ASSERT_TRUE(pane->WaitFor("│ 3/3 nodes")) << pane->Capture();
}

TEST_F(Dashboard, RemovalAsksFirstNKeepsAndYRemovesOnce) {
    Open();
    // "j" moves the cursor down one row, from gpu-1 to node-a1.
    pane->Keys({"j", "d"});
    ASSERT_TRUE(pane->WaitFor("Remove node node-a1? (y/N)")) << pane->Capture();
    pane->Keys({"n"});
    ASSERT_TRUE(pane->WaitFor("Kept node node-a1")) << pane->Capture();
    EXPECT_EQ(count(sim.requests(), "DELETE"), 0);

    // The refusal leaves the cursor where it was, so "d" alone asks about the same node again.
    pane->Keys({"d"});
    ASSERT_TRUE(pane->WaitFor("Remove node node-a1? (y/N)")) << pane->Capture();
    pane->Keys({"y"});
    ASSERT_TRUE(pane->WaitFor("Removed node node-a1")) << pane->Capture();
    ASSERT_TRUE(pane->WaitFor("2/3 nodes", false)) << pane->Capture();
    const std::vector<Logged> log = sim.requests();
    // The total and the count for this path are both one, so no other node was deleted and the
    // request was not repeated.
    EXPECT_EQ(count(log, "DELETE"), 1);
    EXPECT_EQ(count(log, "DELETE", "/v1/veltro/vm/node-a1"), 1);
    // The node shows as gone (marked "-") for one refresh, then not at all.
    ASSERT_TRUE(pane->WaitFor("- node-a1")) << pane->Capture();
    // With the periodic refresh off, the removed row stays until this key asks for a new list.
    pane->Keys({"r"});
    ASSERT_TRUE(pane->WaitFor("│ 2/2 nodes")) << pane->Capture();
    std::vector<std::string> lines = pane->Lines();
    EXPECT_TRUE(lines[2].starts_with("  gpu-1")) << pane->Capture();
    EXPECT_TRUE(lines[3].starts_with("  node-a2")) << pane->Capture();
    EXPECT_EQ(lines[4], "") << pane->Capture();
}

TEST_F(Dashboard, ThreeMarkedNodesAreRemovedAndNoOther) {
    // The last entry is named node-a2 because Open() waits for that name. It and n3 are the nodes
    // that must survive.
    sim.putData("nodes", R"([{"NodeName":"n1","PoolName":"cpu"},{"NodeName":"n2","PoolName":"cpu"},)"
                         R"({"NodeName":"n3","PoolName":"cpu"},{"NodeName":"n4","PoolName":"gpu"},)"
                         R"({"NodeName":"node-a2","PoolName":"gpu"}])");
    Open();
    // n1 and n2 by space, n4 found by the filter and marked with the rest it shows.
    pane->Keys({"Space", "Space", "/", "n", "4", "Enter", "*"});
    // Space marks a row and moves down, so two of them take n1 and n2. The filter then leaves n4
    // alone for "*", and the earlier marks are kept though their rows are hidden: 2 + 1 = 3.
    ASSERT_TRUE(pane->WaitFor("│ 3 marked")) << pane->Capture();
    pane->Keys({"d"});
    ASSERT_TRUE(pane->WaitFor("Remove 3 nodes? (y/N)  n1, n2, n4")) << pane->Capture();
    pane->Keys({"y"});
    ASSERT_TRUE(pane->WaitFor("Removed 3 nodes: n1, n2, n4")) << pane->Capture();
    const std::vector<Logged> log = sim.requests();
    // Three in total and one for each marked name, so neither n3 nor node-a2 was deleted.
    EXPECT_EQ(count(log, "DELETE"), 3);
    for (const char* name : {"n1", "n2", "n4"})
        EXPECT_EQ(count(log, "DELETE", std::string("/v1/veltro/vm/") + name), 1) << name;
    EXPECT_EQ(count(log, "POST"), 0);
}

TEST_F(Dashboard, ReadOnlySendsNothingThatChangesTheServerWhateverIsPressed) {
    Open("--refresh 0 --read-only");
    ASSERT_TRUE(pane->WaitFor("│ read-only")) << pane->Capture();
    // Tries to remove a node in several states: with one row under the cursor, with marked rows,
    // around the details view and after a typed `:sort pool` command. A "y" follows each "d" in
    // case a prompt did open.
    pane->Keys({"d", "y", "Space", "*", "d", "y", "a", "x", "Up", "Enter", "Escape", "j", "d", "Enter", "y",
                ":", "s", "o", "r", "t", "Space", "p", "o", "o", "l", "Enter", "d", "y", "a", "Enter", "Enter"});
    ASSERT_TRUE(pane->WaitFor("Read-only:")) << pane->Capture();
    // The escapes close whatever the keys left open. The refresh then shows that reading from the
    // server still works in this mode.
    pane->Keys({"Escape", "Escape", "r"});
    ASSERT_TRUE(pane->WaitFor("│ 3/3 nodes")) << pane->Capture();
    const std::vector<Logged> log = sim.requests();
    EXPECT_EQ(count(log, "DELETE"), 0);
    EXPECT_EQ(count(log, "POST"), 0);
    EXPECT_EQ(count(log, "PUT"), 0);
}

TEST_F(Dashboard, TheStatusLineKeepsTheLastRefreshTimeWhileTheServerIsDown) {
    Open("--refresh 200ms", 160, 24);  // wide enough for the failure on one status line
    ASSERT_TRUE(pane->WaitFor("│ refreshed ")) << pane->Capture();
    // The server goes away: every list request has its connection reset.
    sim.fault(R"({"method":"GET","path":"/v1/veltro/vms","cut_after":0,"reset":true})");
    ASSERT_TRUE(pane->WaitFor("(stale) │ failed ")) << pane->Capture();
    const std::string down = pane->Capture();
    const auto at = down.find("refreshed ");
    ASSERT_NE(at, std::string::npos) << down;
    // Cuts out the 18 characters of "refreshed " and a time such as 12:34:56, to compare with the
    // screen later.
    const std::string lastGood = down.substr(at, std::string("refreshed 00:00:00").size());
    // About seven refresh periods of 200 ms, and longer than one second, so a time that still
    // moved on would read differently by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_NE(pane->Capture().find(lastGood + " (stale)"), std::string::npos)
        << "the time of the last good refresh stays\n" << pane->Capture();
    EXPECT_TRUE(pane->Lines()[2].starts_with("  gpu-1")) << "the rows stay\n" << pane->Capture();
    // Back again: the next refresh is good.
    sim.reset();
    ASSERT_TRUE(pane->WaitFor("│ 3/3 nodes │ refreshed ")) << pane->Capture();
    // Polls for up to 5 seconds until the word is gone, as the screen may be caught before the
    // first good refresh is fully drawn.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         pane->Capture().find("stale") != std::string::npos && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pane->Capture().find("stale"), std::string::npos) << pane->Capture();
}

TEST_F(Dashboard, EnterOpensTheNodesDetailsAndEscClosesThem) {
    Open();
    pane->Keys({"Enter"});
    ASSERT_TRUE(pane->WaitFor("State: running")) << pane->Capture();
    EXPECT_TRUE(pane->Lines()[1].starts_with("Node gpu-1 (esc closes)")) << pane->Capture();
    // Exactly one detail request: opening the view fetches the node once.
    EXPECT_EQ(count(sim.requests(), "GET", "/v1/veltro/vm/gpu-1?detailedInfo=true"), 1);
    pane->Keys({"Escape"});
    ASSERT_TRUE(pane->WaitFor("NAME ▲")) << pane->Capture();
}

TEST_F(Dashboard, AResizeRedrawsToTheNewSize) {
    Open();
    pane->Resize(40, 10);
    ASSERT_TRUE(pane->WaitFor("│ 3/3 nodes", false)) << pane->Capture();
    std::vector<std::string> lines = pane->Lines();
    // The screen now has 10 lines, so the status line is at index 9; after the second resize to 30
    // lines it is at 29.
    ASSERT_EQ(lines.size(), 10u) << pane->Capture();
    EXPECT_TRUE(lines[0].starts_with(" 1 Nodes  2 Profiles")) << lines[0];
    EXPECT_TRUE(lines[2].starts_with("  gpu-1")) << lines[2];
    EXPECT_TRUE(lines[9].starts_with("http://127.0.0.1:")) << lines[9];
    pane->Resize(100, 30);
    ASSERT_TRUE(pane->WaitFor("│ 3/3 nodes")) << pane->Capture();
    EXPECT_TRUE(pane->Lines()[29].starts_with("http://127.0.0.1:")) << pane->Capture();
}

TEST_F(Dashboard, RefreshesOnItsOwnAndMarksNewNodes) {
    Open("--refresh 300ms");
    // The node is added straight at the simulator, behind the dashboard's back, so its row can
    // only come from a periodic refresh. The "+" marks it as new since the list before.
    HttpReply added = sim.http("POST", "/v1/veltro/vm",
                               R"({"NodeName":"node-b1","PoolName":"cpu","ProfileName":"az1","VM":{"CPUs":2,)"
                               R"("EnableWO":false,"ImageName":"rocky","MaxMemory":2048,"MinMemory":1024,)"
                               R"("PrefixCount":0,"UserData":"","VolumeSize":0}})");
    ASSERT_LT(added.status, 300) << added.body << added.error;
    ASSERT_TRUE(pane->WaitFor("+ node-b1")) << pane->Capture();
    // At least two lists: one without the node and one with it. The upper number depends on how
    // long the test takes.
    EXPECT_GE(count(sim.requests(), "GET", "/v1/veltro/vms"), 2);
}

// The threads and sockets of the process `pid`.
struct Held {
    int threads = 0;
    int fds = 0;
    int sockets = 0;
};
// Counts the entries under /proc. The error_code overloads report a failure to open a directory
// without throwing, so a process that is already gone gives zeros.
Held heldBy(int pid) {
    namespace fs = std::filesystem;
    Held h;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for ([[maybe_unused]] const auto& t : fs::directory_iterator(proc + "/task", ec)) ++h.threads;
    for (const auto& fd : fs::directory_iterator(proc + "/fd", ec)) {
        ++h.fds;
        // A socket's link reads like "socket:[12345]"; files and pipes have other prefixes.
        if (fs::read_symlink(fd.path(), ec).string().starts_with("socket:")) ++h.sockets;
    }
    return h;
}

TEST_F(Dashboard, StalledDetailsHoldOneRequestAtATimeAndQuittingIsQuick) {
    Open();
    // Holds each detail answer back for an hour, so no request of this test ends by itself. The
    // list path does not match the pattern and still answers.
    sim.fault(R"({"method":"GET","path":"/v1/veltro/vm/*","delay_ms":3600000})");
    const int pid = pane->ChildPid();
    ASSERT_GT(pid, 0);
    Held one;
    for (int i = 0; i < 60; ++i) {
        pane->Keys({"Enter"});
        ASSERT_TRUE(pane->WaitFor("Fetching the details of node gpu-1")) << pane->Capture();
        pane->Keys({"Escape"});
        ASSERT_TRUE(pane->WaitFor("NAME ▲")) << pane->Capture();
        // The baseline is taken after the first round, since even one stalled request holds a
        // connection. If closing the view left its request running, 60 rounds would show many
        // times this number.
        if (i == 0) one = heldBy(pid);  // one stalled request: its connection and libcurl's own
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // stopped transfers notice within a second
    const Held held = heldBy(pid);
    std::cout << "after 1 stalled Enter/Esc: " << one.threads << " threads, " << one.fds << " fds, " << one.sockets
              << " sockets; after 60: " << held.threads << " threads, " << held.fds << " fds, " << held.sockets << " sockets\n";
    // The baseline is no help for threads if the first round already had too many, so this limit
    // is a fixed number.
    EXPECT_LE(held.threads, 2) << "the loop and the one detail request still wanted";
    EXPECT_LE(held.sockets, one.sockets);
    EXPECT_LE(held.fds, one.fds);

    const auto quitAt = std::chrono::steady_clock::now();
    pane->Keys({"q"});
    // Signal 0 delivers nothing and only tells whether the process still exists. The 5 seconds
    // just end the loop if it hangs; the limit that counts is the one second below.
    while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() - quitAt < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LT(std::chrono::steady_clock::now() - quitAt, std::chrono::seconds(1));
    ASSERT_TRUE(pane->WaitFor("vesk-exit=0")) << pane->Capture();
}

TEST_F(Dashboard, DebugTraceIsHeldUntilTheTerminalIsBackAndComesWhole) {
    Open("--debug --refresh 200ms", 160, 60);  // wide and tall enough for the whole trace, unwrapped
    // Waits for at least three lists, so that the held trace has several lines and not just the
    // first load.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         count(sim.requests(), "GET", "/v1/veltro/vms") < 3 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pane->Keys({"Enter"});
    ASSERT_TRUE(pane->WaitFor("State: running")) << pane->Capture();
    // Trace lines written to the terminal now would break up the drawn screen.
    EXPECT_EQ(pane->Capture().find("vesk: GET"), std::string::npos) << pane->Capture();
    EXPECT_TRUE(pane->Lines()[0].starts_with(" 1 Nodes  2 Profiles")) << pane->Capture();
    pane->Keys({"Escape"});
    ASSERT_TRUE(pane->WaitFor("NAME ▲")) << pane->Capture();
    ExpectEndsWith("q");
    const std::string screen = pane->Capture();
    const std::string traced = "vesk: GET http://127.0.0.1:" + std::to_string(sim.port()) + "/v1/veltro/vms -> 200";
    // If the heading is absent, find() gives npos, the largest value, and the comparison with the
    // first traced line below fails.
    const auto heading = screen.find("vesk: the request trace, held while the screen was up:\n");
    // Fixes the order on the restored screen: the old shell line, then the heading, then the
    // trace.
    EXPECT_LT(screen.find("shell-before"), heading) << screen;
    EXPECT_LT(heading, screen.find(traced)) << screen;
    EXPECT_NE(screen.find("/v1/veltro/vm/gpu-1?detailedInfo=true -> 200"), std::string::npos) << screen;
    // Every line of the trace is one whole line.
    std::istringstream lines(screen.substr(screen.find(traced), screen.find("vesk-exit=") - screen.find(traced)));
    // Each line must have both its start and its end, so a line cut short or run into another is
    // caught. Empty lines are skipped.
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        EXPECT_TRUE(line.starts_with("vesk: GET ") && line.find(" ms (plain HTTP)") != std::string::npos) << line;
    }
}

TEST_F(Dashboard, DebugTraceToARedirectedStandardErrorIsWrittenAsItComes) {
    const std::string file = home.path() + "/trace.log";
    // Open() puts the arguments into a shell command, so the redirection is carried out by the
    // shell and applies to the dashboard alone.
    Open("--debug --refresh 200ms 2>" + file);
    // Opens the file anew on each call, so the polling loop below sees the lines as they are
    // added. A file that does not exist yet gives no lines.
    auto traceLines = [&] {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         traceLines().size() < 3 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(traceLines().size(), 3u) << "the trace is in the file while the screen is up";
    // With standard error in a file, nothing of the trace may reach the pane, neither now nor
    // after quitting.
    EXPECT_EQ(pane->Capture().find("vesk: "), std::string::npos) << pane->Capture();
    ExpectEndsWith("q");
    EXPECT_EQ(pane->Capture().find("vesk: "), std::string::npos) << "nothing is held for the end\n" << pane->Capture();
    const std::string traced = "vesk: GET http://127.0.0.1:" + std::to_string(sim.port()) + "/v1/veltro/vms -> 200 in ";
    // No details were opened in this test, so every line is a list request. The check for both
    // ends shows that each line was written whole, including the last one before the exit.
    for (const std::string& line : traceLines()) EXPECT_TRUE(line.starts_with(traced) && line.ends_with(" ms (plain HTTP)")) << line;
}

}  // namespace
}  // namespace e2e
