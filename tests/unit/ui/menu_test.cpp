/*
 * Drives the main menu and the screens it opens with key, paste and resize messages, against a
 * fake head node that records each call. The tests check the resulting state, the rendered text
 * and those records. Two harnesses cover two ways of routing keys: Fixture uses the default, where
 * some screens pass keys on to the menu's list and answers are in by the time a key press returns,
 * while Held sends keys to the shown screen only and queues requests until the test calls
 * answer(). In both, the fake must outlive the menu, whose backend calls into it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fake_head_node.h"
#include "keys.h"
#include "tui/program.h"
#include "tui/text.h"
#include "ui/menu.h"

namespace ui {
namespace {

using testing::FakeHeadNode;
using testing::key;

const quarl::Server kServer{"", "", "http://localhost:5000", "localhost"};

// `head` is declared before `menu` because the menu's backend keeps a pointer to it: it has to be
// built first and destroyed last. Copying a Fixture would leave the copy's menu talking to the
// original's head.
struct Fixture {
    FakeHeadNode head;
    MainModel menu = NewMainModel(kServer, head.backend());

    Fixture() {
        std::vector<std::string> names;
        for (int i = 0; i < 10; ++i) names.push_back("node-" + std::to_string(i));
        head.setNodes(names);
        // The first size reaches the menu's list, and screens opened later are sized from it;
        // before this the list is 0 by 0.
        tui::Deliver(menu, tui::WindowSizeMsg{80, 24});
    }
    bool send(const tui::Msg& msg) { return tui::Deliver(menu, msg); }
    bool press(const std::vector<std::string>& keys) {
        bool quit = false;
        // send() stands on the left of || so that every key is delivered; with the operands
        // swapped, the keys after a quit would be skipped.
        for (const auto& k : keys) quit = send(key(k)) || quit;
        return quit;
    }
};

// Key sequences from a fresh menu, where entry 0 is selected, to each of the other states.
const std::vector<std::string> toListNodes = {"enter"};
const std::vector<std::string> toNewNode = {"down", "enter"};
const std::vector<std::string> toRmNode = {"down", "down", "enter"};
const std::vector<std::string> toProfiles = {"down", "down", "down", "enter"};
// The form opens with input 0 focused, so "up" wraps round to the last input, where Enter submits.
// With no error set in the fake, this ends on the success message.
const std::vector<std::string> toStatus = {"down", "enter", "up", "enter"};

TEST(MainModel, StartsOnTheMenuWithFiveEntries) {
    FakeHeadNode head;
    MainModel menu = NewMainModel(kServer, head.backend());
    EXPECT_EQ(menu.State(), sessionState::mainMenu);
    EXPECT_EQ(menu.List().Width(), 0);
    EXPECT_EQ(menu.List().Height(), 0);
    // The menu has nothing to request at the start; fetching begins when a screen is opened.
    EXPECT_FALSE(menu.Init());
    EXPECT_EQ(menu.List().Title, "List");
    EXPECT_EQ(menu.List().FilterPrompt(), "Filter: ");
    ASSERT_EQ(menu.List().Items().size(), 5u);
    const std::pair<const char*, const char*> entries[] = {
        {"List Nodes", "View current Rivlo node information"}, {"Add Node", "Start a new Rivlo node"},
        {"Remove Node", "Stop a Rivlo node"},                   {"View Profiles", "View current profile configuration"},
        {"Exit", "Exit Rivlo CLI"}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(menu.List().Items()[i].Title, entries[i].first);
        EXPECT_EQ(menu.List().Items()[i].Description, entries[i].second);
        EXPECT_EQ(menu.List().Items()[i].FilterValue, entries[i].first);
    }
    EXPECT_EQ(head.getNodesCalls + head.getProfilesCalls, 0);

    tui::Deliver(menu, tui::WindowSizeMsg{80, 24});
    std::vector<std::string> lines = tui::SplitLines(menu.View().TrimmedText());
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0], "   List ");
    EXPECT_EQ(lines[2], "  5 items");
    EXPECT_EQ(lines[4], "│ List Nodes");
    EXPECT_EQ(lines[5], "│ View current Rivlo node information");
    EXPECT_EQ(lines[16], "  Exit");
    EXPECT_EQ(lines[17], "  Exit Rivlo CLI");
}

TEST(MainModel, AContextInUseIsNamedOnALineBelowTheMenu) {
    FakeHeadNode head;
    quarl::Server server = kServer;
    server.Context = "prod";
    MainModel menu = NewMainModel(server, head.backend());
    tui::Deliver(menu, tui::WindowSizeMsg{80, 24});
    std::vector<std::string> lines = tui::SplitLines(menu.View().TrimmedText());
    ASSERT_EQ(lines.size(), 24u) << "the list gives up the line";
    EXPECT_EQ(lines[4], "│ List Nodes");
    EXPECT_EQ(lines.back(), "context prod");
}

TEST(MainModel, GlobalKeysComeFirstInEveryState) {
    // Pointers let the loops below reuse the shared routes without copying them.
    const std::vector<std::string>* routes[] = {&toListNodes, &toNewNode, &toRmNode, &toProfiles, &toStatus};
    for (const char* quitKey : {"ctrl+c", "ctrl+z"}) {
        Fixture f;
        EXPECT_TRUE(f.press({quitKey}));
        for (const auto* route : routes) {
            // A fresh menu for each route, because the sequences count from entry 0 and an earlier
            // route would have moved the selection.
            Fixture g;
            g.press(*route);
            EXPECT_TRUE(g.press({quitKey})) << quitKey;
        }
    }
    for (const auto* route : routes) {
        Fixture f;
        f.press(*route);
        EXPECT_NE(f.menu.State(), sessionState::mainMenu);
        EXPECT_FALSE(f.press({"esc"}));  // back to the menu; Esc on the menu then quits
        EXPECT_EQ(f.menu.State(), sessionState::mainMenu);
        EXPECT_TRUE(f.press({"esc"}));
    }
    Fixture f;  // the screen left stays as it was, unseen and not updated
    f.press({"enter", "down", "esc", "down"});
    // The first "down" scrolled the node list by one line. The second came after Esc and moved the
    // menu from entry 0 to 1, leaving the hidden view's offset at 1.
    EXPECT_EQ(f.menu.ListNodesModel()->Area().YOffset(), 1);
    EXPECT_EQ(f.menu.List().Index(), 1);
}

// One row of the routing table: `setup` is pressed on a fresh Fixture, then `msg` alone is sent,
// and `state` and `check` describe what should follow.
struct Route {
    const char* name;
    std::vector<std::string> setup;
    tui::Msg msg;
    sessionState state;
    // May be null, as in the Exit row; then only the state is compared.
    std::function<void(const Fixture&)> check;
};

TEST(MainModel, RoutesEachMessageToItsReceiver) {
    const tui::Msg resize = tui::WindowSizeMsg{100, 30};
    Route routes[] = {
        {"menu key to list", {}, key("down"), sessionState::mainMenu,
         [](const Fixture& f) { EXPECT_EQ(f.menu.List().Index(), 1); }},
        {"menu resize sizes the list", {}, resize, sessionState::mainMenu,
         [](const Fixture& f) { EXPECT_EQ(f.menu.List().Width(), 100); EXPECT_EQ(f.menu.List().Height(), 30); }},
        {"menu enter opens the node list", {}, key("enter"), sessionState::listNodes,
         [](const Fixture& f) {
             EXPECT_EQ(f.menu.ListNodesModel()->Area().Width, 80);
             // The node view is six lines shorter than the window: 24 - 6 = 18 here, and 40 - 6 =
             // 34 in the resize test further down.
             EXPECT_EQ(f.menu.ListNodesModel()->Area().Height, 18);
             EXPECT_EQ(f.head.getNodesCalls, 1);
         }},
        {"node list key to view", toListNodes, key("down"), sessionState::listNodes,
         [](const Fixture& f) {
             EXPECT_EQ(f.menu.ListNodesModel()->Area().YOffset(), 1);
             // The node list keeps the key to itself; the menu stays on the entry that opened it.
             EXPECT_EQ(f.menu.List().Index(), 0);
         }},
        {"node list resize to list", toListNodes, resize, sessionState::listNodes,
         [](const Fixture& f) {
             EXPECT_EQ(f.menu.ListNodesModel()->Area().Width, 80);
             // A resize while a screen is open changes neither that screen nor the list, so both
             // keep the 80 columns of the first size.
             EXPECT_EQ(f.menu.List().Width(), 80);
         }},
        {"form key to form", toNewNode, key("a"), sessionState::newNode,
         [](const Fixture& f) {
             EXPECT_EQ(f.menu.NewNodeScreen()->Inputs()[0].Value(), "a");
             EXPECT_EQ(f.menu.List().Index(), 1);
         }},
        {"form enter moves focus", toNewNode, key("enter"), sessionState::newNode,
         [](const Fixture& f) {
             EXPECT_EQ(f.menu.NewNodeScreen()->GetFocusIndex(), 1);
             EXPECT_TRUE(f.head.added.empty());
         }},
        {"form resize to form", toNewNode, resize, sessionState::newNode,
         [](const Fixture& f) { EXPECT_EQ(f.menu.List().Width(), 80); }},
        {"form enter on the last input submits", {"down", "enter", "up"}, key("enter"), sessionState::statusMessage,
         [](const Fixture& f) {
             // ASSERT leaves only this lambda, so the rows after it still run.
             ASSERT_EQ(f.head.added.size(), 1u);
             EXPECT_EQ(f.menu.View().TrimmedText(), "Node added successfully!\n\nPress Esc to return to the main menu");
         }},
        {"chooser key to chooser and list", toRmNode, key("down"), sessionState::rmNode,
         [](const Fixture& f) {
             EXPECT_EQ(f.menu.RmNodeModel()->Cursor(), 1);
             // The menu stood on entry 2 when the chooser opened, and the same "down" that moves
             // the cursor from 0 to 1 also moves the menu to 3.
             EXPECT_EQ(f.menu.List().Index(), 3);
         }},
        {"chooser resize to list only", toRmNode, resize, sessionState::rmNode,
         [](const Fixture& f) {
             EXPECT_EQ(f.menu.RmNodeModel()->Cursor(), 0);
             EXPECT_EQ(f.menu.List().Width(), 80);
         }},
        {"message key to list", toStatus, key("down"), sessionState::statusMessage,
         [](const Fixture& f) {
             // Entry 1 opened the form, and the "up" in the route went to the form alone. The
             // message screen lets "down" through to the list, which goes from 1 to 2.
             EXPECT_EQ(f.menu.List().Index(), 2);
             EXPECT_EQ(f.menu.View().TrimmedText(), "Node added successfully!\n\nPress Esc to return to the main menu");
         }},
        {"profiles key to view", toProfiles, key("down"), sessionState::viewProfiles,
         [](const Fixture& f) {
             EXPECT_EQ(f.menu.List().Index(), 3);
             EXPECT_EQ(f.head.getProfilesCalls, 1);
         }},
        {"menu enter on Exit quits", {"end"}, key("enter"), sessionState::mainMenu, nullptr},
    };
    for (auto& r : routes) {
        Fixture f;
        f.press(r.setup);
        f.send(r.msg);
        EXPECT_EQ(f.menu.State(), r.state) << r.name;
        if (r.check) {
            // Names the row in failures raised inside `check`, which does not know it.
            SCOPED_TRACE(r.name);
            r.check(f);
        }
    }
}

TEST(MainModel, EveryVisitCreatesTheScreenAfresh) {
    Fixture f;
    f.press({"enter", "esc", "enter"});
    // One fetch for each opening: nothing is kept from the first visit.
    EXPECT_EQ(f.head.getNodesCalls, 2);

    f.press({"esc", "down", "enter", "x", "y", "esc", "enter"});
    EXPECT_EQ(f.menu.State(), sessionState::newNode);
    // The "x" and "y" typed before Esc are gone, since the form is built again and not just shown
    // again.
    EXPECT_EQ(f.menu.NewNodeScreen()->Inputs()[0].Value(), "");
    EXPECT_EQ(f.menu.NewNodeScreen()->GetFocusIndex(), 0);

    // The menu goes from 1 to 2, then to 3 with the chooser's "down", so one "up" is needed to get
    // back to Remove Node before Enter.
    f.press({"esc", "down", "enter", "down", "esc", "up", "enter"});  // the chooser's down moved the menu too
    EXPECT_EQ(f.menu.State(), sessionState::rmNode);
    EXPECT_EQ(f.menu.RmNodeModel()->Cursor(), 0);
}

TEST(MainModel, TheChooserAlsoMovesTheMenuAndRemoves) {
    Fixture f;
    f.press(toRmNode);
    f.press({"down", "down"});
    EXPECT_EQ(f.menu.RmNodeModel()->Cursor(), 2);
    f.press({"enter"});
    EXPECT_EQ(f.head.removed, std::vector<std::string>{"node-2"});
    // After a removal the cursor returns to the top and the chooser stays open for the next one.
    EXPECT_EQ(f.menu.RmNodeModel()->Cursor(), 0);
    EXPECT_EQ(f.menu.State(), sessionState::rmNode);
    f.press({"esc"});
    // Two "down" keys in the chooser took the hidden menu from entry 2 to 4, the last one.
    EXPECT_EQ(f.menu.List().Index(), 4);
    EXPECT_TRUE(f.press({"q"}));
}

TEST(MainModel, QuitsFromTheListOnQInTheMenuChooserAndMessage) {
    // Under the default routing "q" reaches the menu's list from these two screens, and the list
    // is what quits. The form is different: there "q" is text for the focused input, as checked
    // below.
    for (const auto* route : {&toRmNode, &toStatus}) {
        Fixture f;
        f.press(*route);
        EXPECT_TRUE(f.press({"q"}));
    }
    Fixture menu;
    EXPECT_TRUE(menu.press({"q"}));
    Fixture form;
    form.press(toNewNode);
    EXPECT_FALSE(form.press({"q"}));
    EXPECT_EQ(form.menu.NewNodeScreen()->Inputs()[0].Value(), "q");
}

// While a filter is being typed, Enter only applies it; a second Enter acts on the entry that is
// selected among those left. Filtering works on titles, so "view" leaves View Profiles alone, and
// it opens although it is now the first entry shown.
TEST(MainModel, FilteringTheMenu) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        bool quits;
        sessionState state;
    } cases[] = {
        {"Exit: first Enter applies, second quits", {"/", "e", "x", "i", "t", "enter", "enter"}, true,
         sessionState::mainMenu},
        {"applied filter opens what it shows", {"/", "v", "i", "e", "w", "enter", "enter"}, false,
         sessionState::viewProfiles},
        {"no match: nothing opens", {"/", "z", "z", "enter", "enter"}, false, sessionState::mainMenu},
        {"Esc while typing quits", {"/", "a", "esc"}, true, sessionState::mainMenu},
        {"Esc with a filter applied quits", {"/", "a", "enter", "esc"}, true, sessionState::mainMenu},
    };
    for (const auto& c : cases) {
        Fixture f;
        // press() reports a quit caused by any key of the sequence, not just the last.
        EXPECT_EQ(f.press(c.keys), c.quits) << c.name;
        EXPECT_EQ(f.menu.State(), c.state) << c.name;
    }
    Fixture f;  // Esc quits here, so the help never offers it for the filter
    f.press({"/", "a"});
    EXPECT_EQ(f.menu.View().PlainText().find("esc"), std::string::npos);
    f.press({"enter"});
    EXPECT_EQ(f.menu.View().PlainText().find("esc"), std::string::npos);
}

TEST(MainModel, ResizesWhileAScreenShowsLeaveTheListSize) {
    Fixture f;
    f.press(toListNodes);
    // Sent while the node list shows, this size is lost: it is not kept for later, and the list
    // still has 80 columns after Esc.
    f.send(tui::WindowSizeMsg{120, 40});
    EXPECT_EQ(f.menu.ListNodesModel()->Area().Width, 80);
    f.press({"esc"});
    EXPECT_EQ(f.menu.List().Width(), 80);
    f.press({"down", "enter"});  // a screen opened now is sized from the earlier size
    f.press({"esc", "up", "enter"});
    EXPECT_EQ(f.menu.ListNodesModel()->Area().Height, 18);
    f.press({"esc"});
    // The same size sent on the menu does count, and the next screen is built from it: 120 columns
    // and 40 - 6 = 34 lines.
    f.send(tui::WindowSizeMsg{120, 40});
    f.press({"enter"});
    EXPECT_EQ(f.menu.ListNodesModel()->Area().Width, 120);
    EXPECT_EQ(f.menu.ListNodesModel()->Area().Height, 34);
}

TEST(MainModel, SubmissionSendsTheFormAndShowsTheOutcome) {
    Fixture f;
    f.press(toNewNode);
    f.send(testing::paste("web-1"));
    // Each tab moves the focus one input on, from 0 to 3, the input for the CPU count.
    f.press({"tab", "tab", "tab"});
    f.send(testing::paste("2"));
    f.press({"up", "up", "up", "up"});  // from input 3 back over 0 to 9
    f.press({"enter"});
    ASSERT_EQ(f.head.added.size(), 1u);
    EXPECT_EQ(f.head.added[0].NodeName, "web-1");
    EXPECT_EQ(f.head.added[0].VM.CPUs, 2);
    // No key touched this input, so 1024 is the value the form starts with; submitting sends the
    // defaults along with what was typed.
    EXPECT_EQ(f.head.added[0].VM.MaxMemory, 1024);

    Fixture g;
    // Set before the keys are pressed, because the submission is answered while they are being
    // sent.
    g.head.newNodeError = "received error status code: 409";
    g.press(toStatus);
    EXPECT_EQ(g.menu.View().TrimmedText(), "Failed to add node: received error status code: 409\n\nPress Esc to return to the main menu");
    g.press({"esc"});
    EXPECT_EQ(g.menu.State(), sessionState::mainMenu);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

using testing::FakeHeadNode;
using testing::key;

// The menu as the program runs it: keys go to the screen showing only, and
// requests are held back so that a test decides when their answers arrive.
struct Held {
    FakeHeadNode head;
    MainModel menu = NewMainModel(kServer, head.backend(), KeyRouting::ShownScreenOnly);
    // Requests started but not yet run, in the order they were started.
    std::vector<tui::Cmd> pending;

    Held() {
        head.setNodes({"a", "b", "c"});
        send(tui::WindowSizeMsg{80, 24});
    }
    bool send(const tui::Msg& msg) {
        // Splits what the update returned into a quit, messages to deliver at once and requests.
        // The requests are not run here, which is what lets a test look at the screen while it
        // waits.
        tui::Immediate out = tui::RunImmediate(menu.Update(msg));
        bool quit = out.quit;
        // Follow-up messages go through send() again, so a quit or a request that one of them
        // causes is noticed too.
        for (const auto& m : out.messages) quit = send(m) || quit;
        pending.insert(pending.end(), out.works.begin(), out.works.end());
        return quit;
    }
    bool press(const std::vector<std::string>& keys) {
        bool quit = false;
        for (const auto& k : keys) quit = send(key(k)) || quit;
        return quit;
    }
    /// Runs the requests held so far and delivers their answers.
    void answer() {
        // The queue is emptied before the loop because send() may add to `pending`, which would
        // invalidate an iteration over it. Requests started by these answers wait for the next
        // answer().
        std::vector<tui::Cmd> now = std::exchange(pending, {});
        for (const auto& w : now) send(w.make());
    }
};

TEST(MainModelShownScreenOnly, ScreensWaitForTheirAnswersWithoutBlocking) {
    Held h;
    h.press({"enter"});
    EXPECT_EQ(h.head.getNodesCalls, 0);  // nothing ran inside the update
    EXPECT_EQ(h.menu.View().TrimmedText(), "\nFetching node info...");
    // A fetch under way does not hold up the global keys.
    EXPECT_TRUE(h.press({"ctrl+c"}));
    h.answer();
    EXPECT_NE(h.menu.View().PlainText().find("\"NodeName\": \"a\""), std::string::npos);

    // An answer that arrives after its screen was left is dropped, also when
    // a new screen of the same kind shows by then.
    Held left;
    left.press({"enter", "esc"});
    left.answer();
    EXPECT_EQ(left.menu.State(), sessionState::mainMenu);
    // The fetch ran, yet the model of the screen that was left never became ready: its answer was
    // discarded, not stored out of sight.
    EXPECT_FALSE(left.menu.ListNodesModel()->Ready());
    left.press({"enter"});
    // Takes the second visit's request out of the queue, so that it can be answered after a third
    // visit has begun. The third screen must still say it is fetching; it becomes ready only with
    // its own answer.
    std::vector<tui::Cmd> second = std::exchange(left.pending, {});
    left.press({"esc", "enter"});
    for (const auto& w : second) left.send(w.make());
    EXPECT_EQ(left.menu.View().TrimmedText(), "\nFetching node info...");
    left.answer();
    EXPECT_TRUE(left.menu.ListNodesModel()->Ready());
}

TEST(MainModelShownScreenOnly, SubmissionAndRemovalTakeOneEnterAtATime) {
    Held form;
    form.press({"down", "enter", "up"});
    // The first Enter starts the submission and the second is ignored while it runs, so one
    // request is pending and one node is added, not two.
    form.press({"enter", "enter"});
    EXPECT_EQ(form.pending.size(), 1u);
    EXPECT_EQ(form.menu.State(), sessionState::newNode);
    EXPECT_NE(form.menu.View().PlainText().find("Adding node..."), std::string::npos);
    form.answer();
    EXPECT_EQ(form.head.added.size(), 1u);
    EXPECT_EQ(form.menu.State(), sessionState::statusMessage);

    Held gone;  // a submission whose form was left shows nothing when it ends
    gone.press({"down", "enter", "up", "enter", "esc"});
    // The request still runs and is answered, but with its form gone the outcome does not pull the
    // user away from the menu.
    gone.answer();
    EXPECT_EQ(gone.menu.State(), sessionState::mainMenu);

    Held chooser;
    chooser.press({"down", "down", "enter"});
    // The node names have to arrive first; before that there is nothing for the cursor to move
    // over.
    chooser.answer();
    chooser.press({"down", "enter", "enter"});
    EXPECT_EQ(chooser.pending.size(), 1u);
    EXPECT_NE(chooser.menu.View().PlainText().find("Removing b..."), std::string::npos);
    chooser.answer();
    EXPECT_EQ(chooser.head.removed, std::vector<std::string>{"b"});
    // The removed name is gone after a single answer(), with no further visit needed.
    EXPECT_EQ(chooser.menu.RmNodeModel()->Choices(), (std::vector<std::string>{"a", "c"}));
}

TEST(MainModelShownScreenOnly, KeysReachOnlyTheScreenShowing) {
    struct Case {
        const char* name;
        std::vector<std::string> route;  // ends on the screen, opened from menu entry `index`
        int index;
    } cases[] = {
        {"chooser", {"down", "down", "enter"}, 2},
        {"message", {"down", "enter", "up", "enter"}, 1},
        {"node view", {"enter"}, 0},
        {"form", {"down", "enter"}, 1},
    };
    for (const auto& c : cases) {
        Held h;
        h.press(c.route);
        // Brings the chooser and the node view their data, and completes the submission that leads
        // to the message screen.
        h.answer();
        // These would move, jump or filter the menu if they got through to its list. "q" is left
        // out because it quits from two of the screens, which is tested separately below.
        for (const char* k : {"down", "down", "j", "G", "/", "a", "d"}) {
            EXPECT_FALSE(h.press({k})) << c.name << " " << k;
            h.answer();
        }
        h.press({"esc"});
        EXPECT_EQ(h.menu.State(), sessionState::mainMenu) << c.name;
        // A leaked "/" would have left the list in filtering mode, where the next keys are taken
        // as filter text.
        EXPECT_NE(h.menu.List().GetFilterState(), tui::FilterState::Filtering) << c.name;
        EXPECT_EQ(h.menu.List().Index(), c.index) << c.name;
    }
    // q still ends the program from the chooser and the message screen, as it did through the list.
    for (const auto& route : {std::vector<std::string>{"down", "down", "enter"}, {"down", "enter", "up", "enter"}}) {
        Held h;
        h.press(route);
        h.answer();
        EXPECT_TRUE(h.press({"q"}));
    }
}

TEST(MainModelShownScreenOnly, ServerTextIsShownWithVisibleEscapes) {
    Held h;
    h.head.setNodes({"red\x1b[31mnode"});
    h.head.newNodeError = "bad\x1b]0;title\x07";
    h.press({"down", "down", "enter"});
    h.answer();
    EXPECT_EQ(h.menu.View().TrimmedText(), "Select node to remove\n\n(•) red\\u001b[31mnode\n\n(press ESC to return to main menu)\n");
    // Under this routing the menu is still on entry 2, so one "up" reaches Add Node; the second
    // "up" wraps to the form's last input and Enter submits.
    h.press({"esc", "up", "enter", "up", "enter"});
    h.answer();
    EXPECT_EQ(h.menu.View().TrimmedText(), "Failed to add node: bad\\u001b]0;title\\u0007\n\nPress Esc to return to the main menu");
    Held failing;
    // Error texts take a path of their own to the screen, so the failed fetch is checked as well
    // as names and submission errors.
    failing.head.nodesError = "no\x1b[2Jway";
    failing.press({"enter"});
    failing.answer();
    EXPECT_NE(failing.menu.View().PlainText().find("Failed to retrieve node information: no\\u001b[2Jway"), std::string::npos);
}

}  // namespace
}  // namespace ui
