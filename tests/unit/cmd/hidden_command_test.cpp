// A hidden command runs like any other but appears in no listing a user sees.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmd/manpage.h"
#include "fake_process.h"
#include "cmd/root.h"

using namespace vesk::cmd;

namespace {

struct Ran {
    int status;
    std::string out, err;
};

Ran run(std::vector<std::string> args) {
    FakeProcess p;
    int status = Execute("test", args, p.process);
    return {status, p.out.str(), p.err.str()};
}

TEST(HiddenCommand, IsLeftOutOfHelpManualAndCompletionWords) {
    for (const auto& args : {std::vector<std::string>{"--help"}, {"help"}}) {
        Ran r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Available Commands:\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("__complete"), std::string::npos) << r.out;
    }
    EXPECT_EQ(manPage().find("__complete"), std::string::npos);

    Ran fish = run({"completion", "fish"});
    ASSERT_EQ(fish.status, 0);
    EXPECT_NE(fish.out.find("-a cert -d"), std::string::npos) << "the root's words are offered";
    EXPECT_EQ(fish.out.find("-a __complete"), std::string::npos);
    EXPECT_EQ(fish.out.find("seen_subcommand_from __complete"), std::string::npos);

    Ran bash = run({"completion", "bash"});
    ASSERT_EQ(bash.status, 0);
    std::istringstream lines(bash.out);
    int wordLists = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(") words=") == std::string::npos && line.find("'__complete") == std::string::npos) continue;
        ++wordLists;
        EXPECT_EQ(line.find("__complete"), std::string::npos) << line;
    }
    EXPECT_GT(wordLists, 20);
}

TEST(HiddenCommand, StillRunsAndStaysSilentOnBadUse) {
    // Unknown kinds and missing arguments print nothing and succeed, so that a
    // completion script never shows an error; no request is needed to tell.
    for (const auto& args : {std::vector<std::string>{"__complete"}, {"__complete", "bogus"},
                             {"__complete", "env", "a", "b"}}) {
        Ran r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
