// The order in which a command line becomes work, on a small tree of its own.
#include <gtest/gtest.h>

#include <sstream>

#include "cmd/command.h"
#include "fake_process.h"

using namespace vesk::cmd;

namespace {

// The leaf's defaults. count is 4 here and 0 in Fixture, so reading 4 after a run proves that the
// action ran and copied it.
struct LeafOptions {
    std::string name;
    bool wait = true, yaml = false;
    std::int64_t count = 4;
};

// Holds the tree prog, group, leaf and what its callbacks saw. The callbacks capture this, so a
// Fixture must stay where it was built: the tree in a copy would still write into the original.
// The option fields are filled by the leaf's action alone and keep their old values when a run
// ends before it.
struct Fixture {
    std::string address, name;
    // When traced, this is a stream of the FakeProcess inside run(), so it must not be used for
    // output once run() has returned.
    std::ostream* trace = nullptr;
    bool wait = true, yaml = false;
    std::int64_t count = 0;
    std::vector<std::string> log;
    Tree tree;

    Fixture() {
        Command leaf = command(Spec<LeafOptions>{
            .word = "leaf",
            .shortHelp = "A leaf",
            .options = {text("name", 'n', &LeafOptions::name, "Name").required(),
                        flag("wait", 'w', &LeafOptions::wait, "Wait"), flag("yaml", 'y', &LeafOptions::yaml, "Yaml"),
                        integer("count", 'c', &LeafOptions::count, "Count")},
            .needsServer = false,
            .preRun = [this](RunContext& ctx, const LeafOptions& o) {
                // Logged before the decision, so the record shows the step even when it refuses.
                // Returning false ends the command with status 1 and no message but its own.
                log.push_back("pre-run");
                if (o.name == "stop") {
                    ctx.out << "Must specify name.\n";
                    return false;
                }
                return true;
            },
            .action = [this](RunContext& ctx, const LeafOptions& o) {
                log.push_back("action");
                for (const auto& a : ctx.args) log.push_back("arg:" + a);
                address = ctx.global.address;
                trace = ctx.process.trace;
                name = o.name;
                wait = o.wait;
                yaml = o.yaml;
                count = o.count;
                return 0;
            },
        });
        tree.root = command(Spec<NoOptions>{.word = "prog",
                                            .shortHelp = "Root",
                                            .needsServer = false,
                                            .action = [this](RunContext&, const NoOptions&) {
                                                log.push_back("root");
                                                return 0;
                                            },
                                            .children = listOf(group("group", "A group", "", "", listOf(leaf)))});
        tree.persistent.push_back(text("address", 0, &GlobalOptions::address, "Address"));
        tree.persistent.push_back(flag("debug", 0, &GlobalOptions::debug, "Trace"));
        tree.version = "1.0.2";
    }

    struct Ran {
        int status;
        std::string out, err;
    };
    Ran run(std::vector<std::string> args, Environment env = {}) {
        FakeProcess p(std::move(env));
        int status = dispatch(tree, args, p.process, {});
        // Has to be worked out while p is alive, since p and its streams are gone once run()
        // returns.
        traceIsErr = trace == &p.err;
        return {status, p.out.str(), p.err.str()};
    }
    bool traceIsErr = false;
};

TEST(Dispatch, VersionOnlyOnRoot) {
    Fixture f;
    auto r = f.run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "prog version 1.0.2\n");
    // Anywhere a command word is chosen, before it or after it, the version
    // option is unknown to that command: a parser error with its usage.
    struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"group", "--version"}, "Error: unknown flag: --version\n"},
        {{"--version", "group"}, "Error: unknown flag: --version\n"},
        {{"-v", "group", "leaf", "-n", "a"}, "Error: unknown shorthand flag: 'v' in -v\n"},
        {{"-hv", "group"}, "Error: unknown shorthand flag: 'v' in -hv\n"},
        {{"--version=false", "group", "leaf", "-n", "a"}, "Error: unknown flag: --version\n"},
    };
    // One Fixture serves all the cases, because none of them may run a callback; the empty log
    // after the loop confirms it. "-hv" shows that an unknown letter beats the help asked for by
    // the letter before it, and "--version=false" that switching the option off does not make it
    // known.
    for (const auto& c : cases) {
        r = f.run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(c.error)) << r.err;
        EXPECT_NE(r.err.find("Usage:\n  prog group"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(f.log.empty());
}

TEST(Dispatch, UnknownWordsUnderTheRootOrAGroupAreErrorsButStrayWordsForAnActionAreNot) {
    Fixture f;
    auto r = f.run({"nope"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unknown command \"nope\""), std::string::npos);
    EXPECT_TRUE(f.log.empty());

    // A group has no action to hand the word to: a typo must not pass for success.
    r = f.run({"group", "nope"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The whole text is compared: "nope" is more than two edits away from "leaf", so no suggestion
    // may appear.
    EXPECT_EQ(r.err, "Error: unknown command \"nope\" for \"prog group\"\nRun 'prog group --help' for usage.\n");
    for (const auto& args : {std::vector<std::string>{"group"}, {"group", "-h"}}) {
        r = f.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Available Commands:"), std::string::npos);
    }

    r = f.run({"group", "leaf", "-n", "x", "extra"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(f.log, (std::vector<std::string>{"pre-run", "action", "arg:extra"}));
}

TEST(Dispatch, UnknownWordsGetTheCommandsWithinTwoEdits) {
    Fixture f;
    struct {
        std::vector<std::string> args;
        const char* hint;  // empty: no suggestion
    } cases[] = {
        {{"grop"}, "Did you mean \"group\"?\n"},
        {{"gruop"}, "Did you mean \"group\"?\n"},
        {{"group", "lef"}, "Did you mean \"leaf\"?\n"},
        {{"group", "LEAF"}, ""},
        {{"xyz"}, ""},
    };
    // "grop" lacks one letter, "gruop" counts as two edits for its swapped pair, and "LEAF" is
    // four away from "leaf" because case matters.
    for (const auto& c : cases) {
        auto r = f.run(c.args);
        EXPECT_EQ(r.status, 1) << c.args.back();
        EXPECT_EQ(r.err.find("Did you mean") != std::string::npos, *c.hint != 0) << r.err;
        if (*c.hint) {
            EXPECT_NE(r.err.find(c.hint), std::string::npos) << r.err;
        }
    }
    EXPECT_TRUE(f.log.empty());
}

TEST(Dispatch, PreRunComesBeforeTheRequiredCheck) {
    Fixture f;
    auto r = f.run({"group", "leaf"});  // --name missing: the pre-run step sees it first
    EXPECT_EQ(r.status, 1);
    // Pre-run sees an empty name and lets it through; the required check then stops the run, so
    // "action" is missing from the log.
    EXPECT_EQ(f.log, std::vector<std::string>{"pre-run"});
    EXPECT_NE(r.err.find("required flag(s) \"name\" not set"), std::string::npos);

    f.log.clear();
    r = f.run({"group", "leaf", "--name=stop"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Must specify name.\n");
    // --name was given, so the required check is satisfied; the status of 1 comes from pre-run's
    // false, without an error line.
    EXPECT_EQ(r.err, "");
}

TEST(Dispatch, HelpWinsOverEverythingAfterOptions) {
    Fixture f;
    auto r = f.run({"group", "leaf", "-h"});
    EXPECT_EQ(r.status, 0);
    // Neither the pre-run step nor the required check gets its turn, although --name is missing.
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(r.out.rfind("A leaf\n\nUsage:\n  prog group leaf [flags]\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Global Flags:\n      --address string   Address (default \"localhost:5000\")"),
              std::string::npos)
        << r.out;

    // An unknown option is reported even with -h after it, because help is acted on only once the
    // options have parsed.
    r = f.run({"group", "leaf", "--bogus", "-h"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unknown flag: --bogus"), std::string::npos);
}

TEST(Dispatch, OptionGrammar) {
    Fixture f;
    // The word after --address is its value, so h:1 is not taken for a command word although it
    // stands in front of them.
    f.run({"--address", "h:1", "group", "leaf", "-n", "a"});
    EXPECT_EQ(f.address, "h:1");
    f.run({"group", "leaf", "-n", "a", "--address=h:2"});
    EXPECT_EQ(f.address, "h:2");
    EXPECT_TRUE(f.wait);
    // "-n=a" drops the equals sign and gives "a", not "=a"; the attached form "-na" below gives
    // the same.
    f.run({"group", "leaf", "-n=a", "-w=false"});
    EXPECT_EQ(f.name, "a");
    EXPECT_FALSE(f.wait);
    f.run({"group", "leaf", "-na", "--wait=false", "-y"});
    EXPECT_EQ(f.name, "a");
    EXPECT_FALSE(f.wait);
    EXPECT_TRUE(f.yaml);
    // Every run starts from the defaults again.
    f.run({"group", "leaf", "-n", "b"});
    // The run before left wait false and yaml true, so values carried over would show up here.
    EXPECT_TRUE(f.wait);
    EXPECT_FALSE(f.yaml);
    EXPECT_EQ(f.count, 4);
    EXPECT_EQ(f.address, "localhost:5000");

    // An empty value written after "=" is a value all the same.
    auto empty = f.run({"group", "leaf", "--name="});
    // The required check asks whether --name was written, not whether its value has any content.
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(f.name, "");
    f.run({"group", "leaf", "-n=", "-n", "x", "--name="});
    // The last of the three values wins; had "-n x" won, the name would be "x".
    EXPECT_EQ(f.name, "");

    auto r = f.run({"group", "leaf", "-n"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("flag needs an argument"), std::string::npos);
}

// The prefix sets the base: 0x1F is 16 + 15 = 31, and 0o17 and 017 are both 8 + 7 = 15. That is
// why 08 fails, 8 being no octal digit. Underscores are refused in each position tried. The 64-bit
// limits pass, and one above the highest is refused, not wrapped.
TEST(Dispatch, IntegerOptions) {
    struct {
        const char* text;
        bool ok;
        std::int64_t value;
    } cases[] = {
        {"42", true, 42},
        {"-1", true, -1},
        {"+7", true, 7},
        {"0x1F", true, 31},
        {"0o17", true, 15},
        {"017", true, 15},
        {"0b101", true, 5},
        {"1_000", false, 0},
        {"_1", false, 0},
        {"1_0", false, 0},
        {"0x_1f", false, 0},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"08", false, 0},
        {"1.5", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"1__0", false, 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        // --count takes the next word even if it starts with a dash, so "-1" is a value and not an
        // option.
        auto r = f.run({"group", "leaf", "-n", "a", "--count", c.text});
        EXPECT_EQ(r.status, c.ok ? 0 : 1) << c.text;
        if (c.ok) {
            EXPECT_EQ(f.count, c.value) << c.text;
        } else {
            EXPECT_NE(r.err.find("invalid argument \"" + std::string(c.text) + "\""), std::string::npos) << r.err;
        }
    }
}

TEST(Dispatch, RootWithoutWordsRunsItsAction) {
    Fixture f;
    EXPECT_EQ(f.run({}).status, 0);
    EXPECT_EQ(f.log, std::vector<std::string>{"root"});
}

// The trace is on with --debug or VESK_DEBUG=1 and then goes to standard error.
TEST(Dispatch, TheTraceIsStandardErrorWhenAskedFor) {
    struct Case {
        std::vector<std::string> args;
        Environment env;
        bool traced;
    } cases[] = {
        {{"group", "leaf", "-n", "x"}, {}, false},
        {{"--debug", "group", "leaf", "-n", "x"}, {}, true},
        {{"group", "leaf", "-n", "x", "--debug=false"}, {{"VESK_DEBUG", "1"}}, true},
        {{"group", "leaf", "-n", "x"}, {{"VESK_DEBUG", "1"}}, true},
        {{"group", "leaf", "-n", "x"}, {{"VESK_DEBUG", "yes"}}, false},
    };
    // "--debug=false" does not silence a trace that VESK_DEBUG=1 asks for, and "yes" in the
    // variable does not start one.
    for (const auto& c : cases) {
        // run() does not reset trace, so with a shared Fixture a traced case followed by an
        // untraced one could still look traced if the action did not run.
        Fixture f;
        auto r = f.run(c.args, c.env);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(f.trace != nullptr, c.traced) << testing::PrintToString(c.args);
        if (c.traced) {
            EXPECT_TRUE(f.traceIsErr);
        }
    }
}

}  // namespace
