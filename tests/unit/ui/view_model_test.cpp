/*
 * Checks the scrolling views that show nodes or profiles as indented JSON under a title bar. A
 * FakeHeadNode supplies the answer, fetched lets the model take it in, and a WindowSizeMsg then
 * gives the view its size; until that arrives only the waiting text is drawn. The helpers header,
 * area and trimmed build the expected screen from a width, a height and the content lines.
 */
#include <gtest/gtest.h>

#include "fake_head_node.h"
#include "keys.h"
#include "tui/style.h"
#include "tui/text.h"
#include "ui/view_model.h"

namespace ui {
namespace {

using testing::FakeHeadNode;
using testing::fetched;
using testing::key;

const quarl::Server kServer{"", "", "http://localhost:5000", "localhost"};

// The title box is 15 columns wide and the rest of the width is hyphens, so 80 gives 65. The floor
// at 0 matters because a negative count would turn into a huge size_t; below 15 columns the box is
// still whole.
std::string header(int width) {
    int dashes = std::max(width - 15, 0);
    std::string gap(static_cast<std::size_t>(dashes), ' ');
    return "╭─────────────╮" + gap + "\n│ Rivlo Nodes ├" + tui::Repeat("-", dashes) + "\n╰─────────────╯" + gap;
}

// `text` with the blanks at the end of each line left out, as TrimmedText gives a view.
std::string trimmed(const std::string& text) {
    std::vector<std::string> lines = tui::SplitLines(text);
    // For a line of blanks npos plus 1 wraps to 0, so the line is emptied.
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return tui::JoinLines(lines);
}

// Gives exactly height rows: missing lines become blank rows, and lines past the height are
// dropped, as for an area scrolled to the top.
std::string area(const std::vector<std::string>& lines, int width, int height) {
    std::vector<std::string> rows;
    for (int i = 0; i < height; ++i)
        rows.push_back(tui::PadRight(i < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(i)] : "", width));
    return tui::JoinLines(rows);
}

TEST(NodeView, ShowsTheNodesAsIndentedJsonUnderTheTitleBar) {
    FakeHeadNode head;
    head.nodes = quarl::Vector<quarl::NodeSimpleInfo>{{"n1", "poolA", "2024-05-01T10:00:00Z"}, {"n2", "", ""}};
    ViewModel v = fetched(NewNodeView(kServer, head.backend()));
    // The answer is already in at this point, yet the waiting text stays until a window size is
    // known.
    EXPECT_EQ(v.View().TrimmedText(), "\nFetching node info...");
    EXPECT_FALSE(v.Ready());
    v.Update(tui::WindowSizeMsg{80, 24});
    EXPECT_TRUE(v.Ready());
    EXPECT_EQ(v.Area().Width, 80);
    // The area gets the window height less 6, here 24 - 6.
    EXPECT_EQ(v.Area().Height, 18);
    // The second node's empty pool name and launch time are left out, not written as empty
    // strings.
    std::vector<std::string> json = {
        "[",
        "    {",
        "        \"NodeName\": \"n1\",",
        "        \"PoolName\": \"poolA\",",
        "        \"LaunchTime\": \"2024-05-01T10:00:00Z\"",
        "    },",
        "    {",
        "        \"NodeName\": \"n2\"",
        "    }",
        "]",
    };
    EXPECT_EQ(v.Content(), tui::JoinLines(json));
    EXPECT_EQ(v.View().TrimmedText(), trimmed(header(80) + "\n" + area(json, 80, 18) + "\n"));
    EXPECT_EQ(head.getNodesCalls, 1);
}

// An empty node list prints as [] and an absent one as null. A profile body that is not JSON or
// lacks the key is not treated as a failure: it shows null, and only a failed call gives the error
// text.
TEST(InfoViews, ContentForEachAnswer) {
    struct Case {
        const char* name;
        bool profiles;
        void (*setup)(FakeHeadNode&);
        std::string content;
    } cases[] = {
        {"no nodes", false, [](FakeHeadNode& h) { h.setNodes({}); }, "[]"},
        {"no node list", false, [](FakeHeadNode& h) { h.nodes.reset(); }, "null"},
        {"node failure", false, [](FakeHeadNode& h) { h.nodesError = "received error status code: 500"; },
         "Failed to retrieve node information: received error status code: 500"},
        {"empty profiles", true, [](FakeHeadNode& h) { h.profilesBody = R"({"Profiles": []})"; },
         "{\n    \"Profiles\": []\n}"},
        {"profiles not JSON", true, [](FakeHeadNode& h) { h.profilesBody = "<html>"; },
         "{\n    \"Profiles\": null\n}"},
        {"profiles key missing", true, [](FakeHeadNode& h) { h.profilesBody = R"({"Other": 1})"; },
         "{\n    \"Profiles\": null\n}"},
        {"profile failure", true, [](FakeHeadNode& h) { h.profilesError = "connection refused"; },
         "Failed to retrieve profile information: connection refused"},
    };
    for (const auto& c : cases) {
        FakeHeadNode head;
        c.setup(head);
        ViewModel v = fetched(c.profiles ? NewProfileView(kServer, head.backend()) : NewNodeView(kServer, head.backend()));
        EXPECT_EQ(v.Content(), c.content) << c.name;
        v.Update(tui::WindowSizeMsg{80, 10});
        EXPECT_EQ(v.View().TrimmedText(), trimmed(header(80) + "\n" + area(tui::SplitLines(c.content), 80, 4) + "\n")) << c.name;
    }
}

// The key "profiles" is matched despite its lower case and printed back as "Profiles", while a
// field the client does not know is dropped.
TEST(ProfileView, ShowsProfilesAsTheClientReadsThem) {
    FakeHeadNode head;
    head.profilesBody = R"({"profiles": [{"ProfileName": "p1", "Unknown": true}]})";
    ViewModel v = fetched(NewProfileView(kServer, head.backend()));
    EXPECT_EQ(head.getProfilesCalls, 1);
    EXPECT_TRUE(v.Content().starts_with("{\n    \"Profiles\": [\n        {\n"));
    EXPECT_NE(v.Content().find("            \"ProfileName\": \"p1\""), std::string::npos);
    EXPECT_EQ(v.Content().find("Unknown"), std::string::npos);
    v.Update(tui::WindowSizeMsg{80, 24});
    EXPECT_TRUE(v.View().PlainText().starts_with(header(80)));  // the profile view carries the same title
}

TEST(InfoViews, ScrollKeysMoveTheAreaAndTheFooterFollows) {
    FakeHeadNode head;
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) names.push_back("node-" + std::to_string(i));
    head.setNodes(names);  // 2 + 20 * 4 lines of JSON
    ViewModel v = fetched(NewNodeView(kServer, head.backend()));
    // The area is 16 - 6 = 10 rows high, so with 82 lines the offset can reach 72.
    v.Update(tui::WindowSizeMsg{20, 16});
    EXPECT_EQ(v.footerView().PlainText(), "            ╭──────╮\n------------┤   0% │\n            ╰──────╯");
    struct Step {
        std::string key;
        int offset;
    } steps[] = {{"down", 1}, {"j", 2}, {"k", 1}, {"pgdown", 11}, {" ", 21}, {"b", 11}, {"d", 16},
                 {"u", 11}, {"ctrl+d", 16}, {"enter", 16}, {"G", 16}, {"f", 26}, {"f", 36}, {"f", 46}, {"f", 56}, {"f", 66}, {"f", 72}};
    // The steps build on one another, each offset starting from the one before. A page moves 10
    // lines and half a page 5; enter and G move nothing. The last f would reach 76 from 66 but
    // stops at 72, where the footer reads 100%.
    for (const auto& s : steps) {
        v.Update(key(s.key));
        EXPECT_EQ(v.Area().YOffset(), s.offset) << s.key;
    }
    EXPECT_EQ(v.footerView().PlainText(), "            ╭──────╮\n------------┤ 100% │\n            ╰──────╯");
}

// Heights of 6 or less leave an area of 0 rows, and 7 leaves one. Scrolling must still work there,
// and the title is drawn in full even when it is taller or wider than the window.
TEST(InfoViews, WindowsTooSmallForAScrollLineDoNotFail) {
    for (auto [w, h] : {std::pair{80, 6}, {80, 3}, {0, 0}, {10, 7}}) {
        FakeHeadNode head;
        head.setNodes({"a", "b"});
        ViewModel v = fetched(NewNodeView(kServer, head.backend()));
        v.Update(tui::WindowSizeMsg{w, h});
        v.Update(key("down"));
        v.Update(key("pgdown"));
        EXPECT_EQ(v.Area().Height, std::max(h - 6, 0));
        EXPECT_TRUE(v.View().PlainText().starts_with(header(w) + "\n")) << w << "x" << h;
        EXPECT_EQ(v.View().Height(), 3 + std::max(h - 6, 0) + 1) << w << "x" << h;  // title, area, an empty row
    }
}

TEST(InfoViews, HeaderHyphensFillTheWidthBesideTheBox) {
    FakeHeadNode head;
    ViewModel v = fetched(NewNodeView(kServer, head.backend()));
    v.Update(tui::WindowSizeMsg{80, 24});
    EXPECT_EQ(tui::SplitLines(v.headerView().PlainText())[1], "│ Rivlo Nodes ├" + std::string(65, '-'));
    ViewModel narrow = fetched(NewNodeView(kServer, head.backend()));
    // Twelve columns are fewer than the box needs, so no hyphens follow it.
    narrow.Update(tui::WindowSizeMsg{12, 24});
    EXPECT_EQ(narrow.headerView().PlainText(), header(0));
}

}  // namespace
}  // namespace ui
