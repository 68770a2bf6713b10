/*
 * Exercises the node removal list, plus the small status view, against a FakeHeadNode that
 * supplies the nodes, can be told to fail, and records removals and fetches. A model is built with
 * the fake's backend and passed through fetched, so the list is filled before any key is sent.
 * Cursor keys go straight to Update, while enter goes through answered, because its work has to
 * finish before the results are checked.
 */
#include <gtest/gtest.h>

#include "fake_head_node.h"
#include "keys.h"
#include "tui/text.h"
#include "ui/remove_node.h"
#include "ui/simple_view.h"

namespace ui {
namespace {

using testing::FakeHeadNode;
using testing::answered;
using testing::fetched;
using testing::key;

const quarl::Server kServer{"", "", "http://localhost:5000", "localhost"};

TEST(RemoveNode, ListsTheNodesWithTheFirstMarked) {
    FakeHeadNode head;
    head.setNodes({"alpha", "beta", "gamma"});
    RemoveNodeModel m = fetched(NewRemoveNodeModel(kServer, head.backend()));
    EXPECT_EQ(m.View().TrimmedText(),
              "Select node to remove\n\n"
              "(•) alpha\n"
              "( ) beta\n"
              "( ) gamma\n"
              "\n(press ESC to return to main menu)\n");
    m.Update(key("down"));
    EXPECT_EQ(m.View().TrimmedText(),
              "Select node to remove\n\n"
              "( ) alpha\n"
              "(•) beta\n"
              "( ) gamma\n"
              "\n(press ESC to return to main menu)\n");
}

// With three nodes, up from 0 gives 2 and a third down gives 0 again.
TEST(RemoveNode, CursorWrapsAtBothEnds) {
    struct Case {
        std::vector<std::string> keys;
        int cursor;
    } cases[] = {
        {{"up"}, 2}, {{"down", "down", "down"}, 0}, {{"down", "up"}, 0}, {{"j", "k", "tab", "x"}, 0},
    };
    for (const auto& c : cases) {
        FakeHeadNode head;
        head.setNodes({"a", "b", "c"});
        RemoveNodeModel m = fetched(NewRemoveNodeModel(kServer, head.backend()));
        // An empty result from Update means that moving the cursor starts no work.
        for (const auto& k : c.keys) EXPECT_FALSE(m.Update(key(k)));
        EXPECT_EQ(m.Cursor(), c.cursor) << ::testing::PrintToString(c.keys);
    }
}

TEST(RemoveNode, EnterRemovesTheMarkedNodeAndFetchesAgain) {
    FakeHeadNode head;
    head.setNodes({"a", "b", "c"});
    RemoveNodeModel m = fetched(NewRemoveNodeModel(kServer, head.backend()));
    m.Update(key("down"));
    answered(m, key("enter"));  // the removal and the fetch after it run on a worker
    EXPECT_EQ(head.removed, std::vector<std::string>{"b"});
    // One fetch filled the list and the second followed the removal. The fresh list puts the
    // cursor back on the first entry, so it no longer points at the place of the removed node.
    EXPECT_EQ(head.getNodesCalls, 2);
    EXPECT_EQ(m.Choices(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(m.Cursor(), 0);
}

// Up wraps from "a" to "b", so "b" is the node asked for. The fake records the request even though
// it fails, and the view afterwards holds the plain list with no error text and the cursor on the
// first entry.
TEST(RemoveNode, ARefusedRemovalShowsNothingAndTheNodeStays) {
    FakeHeadNode head;
    head.setNodes({"a", "b"});
    head.removeError = "received error status code: 404";
    RemoveNodeModel m = fetched(NewRemoveNodeModel(kServer, head.backend()));
    m.Update(key("up"));
    answered(m, key("enter"));
    EXPECT_EQ(head.removed, std::vector<std::string>{"b"});
    EXPECT_EQ(m.View().TrimmedText(), "Select node to remove\n\n(•) a\n( ) b\n\n(press ESC to return to main menu)\n");
}

// Covers three ways to have nothing to remove. On an empty list, moving the cursor and pressing
// enter must leave the view as it was. On a failed fetch the error text takes the place of an
// entry, marker included, so enter must not send that text as a node name.
TEST(RemoveNode, WithoutNodesOrOnTheFailureLineEnterSendsNothing) {
    FakeHeadNode empty;
    RemoveNodeModel none = fetched(NewRemoveNodeModel(kServer, empty.backend()));
    EXPECT_EQ(none.View().TrimmedText(), "Select node to remove\n\n\n(press ESC to return to main menu)\n");
    none.Update(key("down"));
    answered(none, key("enter"));
    none.Update(key("up"));
    EXPECT_TRUE(empty.removed.empty());
    EXPECT_EQ(none.View().TrimmedText(), "Select node to remove\n\n\n(press ESC to return to main menu)\n");

    FakeHeadNode absent;
    // No list at all, as opposed to an empty one, also gives no choices.
    absent.nodes.reset();
    EXPECT_TRUE(fetched(NewRemoveNodeModel(kServer, absent.backend())).Choices().empty());

    FakeHeadNode failing;
    failing.nodesError = "received error status code: 500";
    RemoveNodeModel failed = fetched(NewRemoveNodeModel(kServer, failing.backend()));
    EXPECT_EQ(failed.View().TrimmedText(),
              "Select node to remove\n\n"
              "(•) Failed to retreive node information: received error status code: 500\n"
              "\n(press ESC to return to main menu)\n");
    answered(failed, key("enter"));
    EXPECT_TRUE(failing.removed.empty());
    // Still the first fetch only: enter on the failure line neither removes nor fetches again.
    EXPECT_EQ(failing.getNodesCalls, 1);
}

TEST(SimpleView, ShowsTheStatusAndHowToLeave) {
    SimpleViewModel m = NewSimpleViewModel("Failed to add node: received error status code: 409");
    EXPECT_FALSE(m.Update(key("q")));
    EXPECT_EQ(m.View().TrimmedText(), "Failed to add node: received error status code: 409\n\nPress Esc to return to the main menu");
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

using testing::FakeHeadNode;
using testing::fetched;
using testing::key;

// Title, two blank rows and the hint take four of the 24 rows, which leaves 20 for the 60 entries.
// The list therefore has to scroll with the cursor, including across both wraps.
TEST(RemoveNode, TheHighlightedEntryIsAlwaysOnScreen) {
    FakeHeadNode head;
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) names.push_back("node-" + std::to_string(i));
    head.setNodes(names);
    RemoveNodeModel m = fetched(NewRemoveNodeModel(kServer, head.backend()));
    m.Update(tui::WindowSizeMsg{80, 24});
    auto check = [&](const std::string& highlighted) {
        std::vector<std::string> rows = tui::SplitLines(m.View().TrimmedText());
        // A fatal assertion inside a lambda leaves only the lambda, so the test goes on with its
        // next step; here it guards the row indexes below.
        ASSERT_EQ(rows.size(), 25u) << m.View().TrimmedText();  // 24 rows and the final line end
        EXPECT_EQ(rows[0], "Select node to remove");
        EXPECT_EQ(rows[23], "(press ESC to return to main menu)");
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("(•) "); }), 1);
        EXPECT_NE(std::find(rows.begin(), rows.end(), "(•) " + highlighted), rows.end()) << m.View().TrimmedText();
    };
    check("node-0");
    m.Update(key("up"));
    check("node-59");
    m.Update(key("down"));
    check("node-0");
    // Twenty entries ending at node-25 begin at node-6, which is the row checked next.
    for (int i = 0; i < 25; ++i) m.Update(key("down"));
    check("node-25");
    EXPECT_EQ(tui::SplitLines(m.View().TrimmedText())[2], "( ) node-6");  // scrolled by as little as needed
    // Shrinking the window without a key press must also bring the marked entry back into view.
    m.Update(tui::WindowSizeMsg{80, 8});
    EXPECT_NE(m.View().PlainText().find("(•) node-25"), std::string::npos);
    EXPECT_EQ(m.View().Height(), 9);
}

}  // namespace
}  // namespace ui
