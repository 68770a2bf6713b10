// The opt-in outputs of the commands that print records: -o/--output, --jq,
// and the refused answer's body in the --debug trace.
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/terminal.h"

namespace e2e {
namespace {

// Tests built on this compare whole outputs, so the helpers give the exact warning text and
// separate it from the records. Runs without -o or --jq print that warning on standard output,
// ahead of the records.
class Output : public SimTest {
protected:
    /// A run of vesk and exactly what it must print, with status 0.
    struct Case {
        // Must not be empty: expectPrints labels a failure with the last argument.
        std::vector<std::string> args;
        std::string out;
    };

    // Built for each test, because the message names the test's own home directory.
    std::string warning() const {
        return "Warning, no pem file found in " + home.path() + "/.vesk/ nor /etc/ssl/certs/. Defaulting to http\n";
    }

    /// The plain-HTTP warning goes to standard error with -o and --jq, whose
    /// standard output holds the records alone.
    void expectPrints(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            Outcome r = run(c.args);
            EXPECT_EQ(r.status, 0) << c.args.back();
            EXPECT_EQ(r.out, c.out) << c.args.back();
            // Compared whole, so one extra line on standard error fails the case. A run without -o
            // or --jq does not fit here, since its warning is on standard output.
            EXPECT_EQ(r.err, warning()) << c.args.back();
        }
    }

    /// `out` without the warning at its start.
    std::string records(const std::string& out) const {
        EXPECT_TRUE(out.starts_with(warning())) << out;
        // EXPECT_TRUE does not stop the test, so `out` may be shorter than the warning. The min
        // keeps the offset within the string, as substr throws past the end: an empty `out` gives
        // an empty result.
        return out.substr(std::min(out.size(), warning().size()));
    }
};

using namespace std::chrono_literals;

// An RFC 3339 time `ago` before now. The ages printed for it are whole hours
// with half an hour to spare, so they hold while the test runs.
std::string timeAgo(std::chrono::seconds ago) {
    // Rounded down to whole seconds, as %S would otherwise print a fraction. system_clock counts
    // in UTC, which is why the literal Z in the format is right.
    auto at = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - ago;
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", at);
}

// Two nodes of different completeness: the second has no PoolName, so each view also shows how it
// treats an absent field.
class NodeOutput : public Output {
protected:
    // 51.5 hours ago, printed as 2d3h until the age reaches 52 hours. Kept as a member so that the
    // simulator's data and the expected text hold the same string; a second call to timeAgo could
    // give a later second.
    const std::string launchA = timeAgo(2 * 24h + 3h + 30min);
    // 29.5 hours ago, printed as 1d5h.
    const std::string launchB = timeAgo(24h + 5h + 30min);

    void SetUp() override {
        // The text is a format string, so doubled braces stand for single ones and the two {} take
        // the launch times.
        sim.putData("nodes", fmt::format(R"([{{"NodeName":"a1","PoolName":"cpu","LaunchTime":"{}"}},)"
                                         R"({{"NodeName":"gpu-node-b2","LaunchTime":"{}"}}])",
                                         launchA, launchB));
    }
};

// The expected JSON is not spelled out: it is what the plain command prints after its warning, so
// -o json and the default must agree byte for byte.
TEST_F(NodeOutput, EachFormatPrintsItsViewOfTheList) {
    const Outcome plain = run({"node"});
    ASSERT_EQ(plain.status, 0);
    // An absent PoolName is left out of YAML and JSON but is "-" in a table. Columns are as wide
    // as their widest cell plus three spaces: "gpu-node-b2" has 11 characters, so POOL starts
    // after 14. The age follows from the launch time, which only the wide view prints in full.
    const std::vector<Case> cases = {
        {{"node", "-o", "json"}, records(plain.out)},
        {{"node", "--output=json"}, records(plain.out)},
        {{"node", "-o", "yaml"},
         fmt::format("- NodeName: a1\n  PoolName: cpu\n  LaunchTime: \"{}\"\n"
                                 "- NodeName: gpu-node-b2\n  LaunchTime: \"{}\"\n\n",
                                 launchA, launchB)},
        {{"node", "-o", "table"}, "NAME          POOL   AGE\n"
                                              "a1            cpu    2d3h\n"
                                              "gpu-node-b2   -      1d5h\n"},
        {{"node", "-o", "wide"}, "NAME          POOL   AGE    LAUNCHED\n"
                                             "a1            cpu    2d3h   " + launchA + "\n"
                                             "gpu-node-b2   -      1d5h   " + launchB + "\n"},
        {{"node", "-oname"}, "a1\ngpu-node-b2\n"},
        {{"node", "--jq", ".[].NodeName"}, "a1\ngpu-node-b2\n"},
        {{"node", "-o", "json", "--jq", "map(select(.PoolName == \"cpu\")) | length"}, "1\n"},
        {{"node", "--jq", ".[1]"}, "{\n  \"NodeName\": \"gpu-node-b2\",\n  \"LaunchTime\": \"" +
                                       launchB + "\"\n}\n"},
    };
    expectPrints(cases);
}

TEST_F(NodeOutput, InfoHasTheSameFormats) {
    // The body is JSON held as a string inside JSON, hence the escaped quotes. The same answer
    // serves all four runs below. It has no LaunchTime, so the table's AGE is "-".
    sim.fault(R"({"method":"GET","path":"/v1/veltro/vm/n1","status":200,"body":)"
              R"("{\"NodeName\":\"n1\",\"PoolName\":\"cpu\",\"Vm\":{\"State\":\"running\",\"CPUs\":4,\"MaxMemory\":4096}}"})");
    Outcome table = run({"node", "info", "-n", "n1", "-o", "table"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out, "NAME   POOL   STATE     CPUS   MEMORY(MB)   AGE\n"
                                     "n1     cpu    running   4      4096         -\n");
    Outcome name = run({"node", "info", "-n", "n1", "-o", "name"});
    EXPECT_EQ(name.out, "n1\n");
    Outcome jq = run({"node", "info", "-n", "n1", "--jq", ".Vm.State"});
    EXPECT_EQ(jq.out, "running\n");
    // Key order comes from the program, not from the answer: the body has CPUs before MaxMemory,
    // and the YAML prints them the other way round.
    Outcome yaml = run({"node", "info", "-n", "n1", "-o", "yaml"});
    EXPECT_EQ(yaml.out, "NodeName: n1\nPoolName: cpu\nVm:\n    State: running\n    MaxMemory: 4096\n    CPUs: 4\n\n");
}

// The expected texts also fix the order of the checks. An unknown format is refused before the
// plain-HTTP warning, while a bad filter or a clash of --jq with -o is refused after it, and still
// nothing is sent.
TEST_F(NodeOutput, BadChoicesFailBeforeAnyRequest) {
    // Hides the fixture's Case: here the second member is what standard error begins with, not the
    // whole standard output.
    struct Case {
        std::vector<std::string> args;
        std::string err;  // the start of standard error
    } cases[] = {
        {{"node", "-o", "xml"}, "Error: invalid argument \"xml\" for \"--output\" flag: unknown output format; valid "
                                "formats are json, yaml, table, wide, name, name0\n"},
        // (after the plain-HTTP warning, which goes to standard error with -o and --jq)
        {{"node", "--jq", ".[", }, warning() + "jq: error: syntax error, unexpected $end"},
        {{"node", "--jq", "nosuch(1)"}, warning() + "jq: error: nosuch/1 is not defined"},
        {{"node", "-o", "table", "--jq", ".[]"},
         warning() + "--jq filters the json output; it cannot be used with --output table\n"},
    };
    for (const auto& c : cases) {
        // Forgets the requests of earlier turns, so the empty list checked below speaks for this
        // run alone.
        sim.clearRequests();
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args.back();
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_EQ(r.out.find("NodeName"), std::string::npos) << r.out;
        EXPECT_TRUE(sim.requests().empty()) << c.args.back();
    }
    // The loop compares only the start of the message, so this run checks its last line.
    Outcome compile = run({"node", "--jq", ".["});
    EXPECT_TRUE(compile.err.ends_with("jq: 1 compile error\n")) << compile.err;
}

TEST_F(NodeOutput, ARunTimeErrorFollowsTheResultsBeforeIt) {
    // The first node gives "a1" and "cpu". The second gives "gpu-node-b2", then its missing
    // PoolName is null and ascii_downcase fails on it. jq defines that function through explode,
    // which is why the message names explode.
    Outcome r = run({"node", "--jq", ".[] | .NodeName, (.PoolName | ascii_downcase)"});
    EXPECT_EQ(r.status, 1);
    // Three results are out before the failure; the error neither holds them back nor removes
    // them.
    EXPECT_EQ(r.out, "a1\ncpu\ngpu-node-b2\n");
    EXPECT_EQ(r.err, warning() + "jq: error: explode input must be a string\n");
}

// --jq writes each result as it comes: an endless filter read by `head`
// ends with the closed pipe, within an address-space cap far below what
// gathering the results would take, as jq itself would end.
// (AddressSanitizer reserves terabytes of address space: there the cap is
// left off, and the time limit of the run stands in for it.)
TEST_F(NodeOutput, JqStreamsItsResultsAndEndsWithAClosedPipe) {
#if defined(__SANITIZE_ADDRESS__)
    const std::string veskCommand = VESK_BIN;
#else
    // The cap is 1 << 30 bytes, or 1 GiB. prlimit replaces itself with vesk, so the pipeline still
    // reports vesk's own status.
    const std::string veskCommand = std::string("prlimit --as=") + std::to_string(1LL << 30) + " " + VESK_BIN;
#endif
    // It has to be bash: PIPESTATUS[0] is the status of vesk, where $? would be that of head. The
    // address and port are passed by hand because this run does not go through the fixture's
    // run().
    Outcome r = runProgram("bash", {.args = {"-c", veskCommand + " node --jq 'repeat(.[0].NodeName)' | head -2; "
                                                   "echo \"status ${PIPESTATUS[0]}\""},
                                    .env = {{"QUARL_ADDRESS", "127.0.0.1"}, {"QUARL_PORT", std::to_string(sim.port())}},
                                    .home = &home,
                                    .timeout_s = 30});
    EXPECT_EQ(r.out, "a1\na1\nstatus 141\n") << r.err;  // 128 + SIGPIPE
}

// Modules are looked up where jq looks (~/.jq here); a missing one is a
// compile error, and halt_error ends the run as it ends jq.
TEST_F(NodeOutput, JqModulesAndHaltFollowJq) {
    // HOME below points at this directory, so the file is ~/.jq/names.jq for the run.
    home.writeFile(".jq/names.jq", "def names: [.[].NodeName];\n");
    const std::map<std::string, std::string> env{{"HOME", home.path()}};
    // include brings the definitions in without a prefix, so `names` is called directly. Two nodes
    // give 2.
    Outcome found = run({"node", "--jq", "include \"names\"; names | length"}, env);
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, "2\n");
    Outcome missing = run({"node", "--jq", "import \"nosuch\" as n; ."}, env);
    EXPECT_EQ(missing.status, 1);
    // Only the module's name and the closing line are required, which leaves the wording between
    // them free.
    EXPECT_NE(missing.err.find("nosuch"), std::string::npos) << missing.err;
    EXPECT_TRUE(missing.err.ends_with("jq: 1 compile error\n")) << missing.err;

    // halt_error prints a string as it is and adds no newline, so the filter brings its own. Its
    // argument is the exit status: 0 here, although text goes to standard error.
    Outcome halted = run({"node", "--jq", ".[0].NodeName, (\"x\\n\" | halt_error(0))"});
    EXPECT_EQ(halted.status, 0);
    EXPECT_EQ(halted.out, "a1\n");
    EXPECT_EQ(halted.err, warning() + "x\n");
    // Any input but a string is printed by halt_error as compact JSON with a newline, and the run
    // ends with the given status, 3.
    Outcome object = run({"node", "--jq", "{\"why\": .[1].NodeName} | halt_error(3)"});
    EXPECT_EQ(object.status, 3);
    EXPECT_EQ(object.err, warning() + "{\"why\":\"gpu-node-b2\"}\n");
}

// A table on a terminal is cut to the terminal's width with "…"; piped, it never is.
TEST_F(Output, TablesFitATerminalAndAreNeverCutInAPipe) {
    // 65 characters, more than the whole pane of 50, so the table can fit only if the name is cut.
    const std::string longName = "node-" + std::string(60, 'n');
    sim.putData("nodes", R"([{"NodeName":")" + longName + R"(","PoolName":"cpu","LaunchTime":"2024-05-02T08:15:00Z"}])");

    Outcome piped = run({"node", "-o", "wide"});
    ASSERT_EQ(piped.status, 0);
    // The full name followed by the usual gap of three spaces shows that nothing was cut or
    // wrapped.
    EXPECT_NE(piped.out.find(longName + "   cpu"), std::string::npos) << piped.out;
    EXPECT_EQ(piped.out.find("…"), std::string::npos);
    EXPECT_EQ(piped.out.find('\x1b'), std::string::npos) << "no colour in a pipe";

    // Two runs in a pane of 50 cells: with colour, then with NO_COLOR set.
    const std::string socket = home.path() + "/../tmux.sock", config = home.path() + "/../tmux.conf";
    // The status line is off so that the pane has the whole window, and the terminal type is one
    // with colours. The server has its own socket and configuration, apart from any tmux already
    // running.
    writeFile(config, "set -g status off\nset -g default-terminal \"screen-256color\"\n");
    std::string noColor = veskInCleanEnvironment(sim, home);
    // Swaps the leading "env -i " for one that also sets NO_COLOR. This relies on the command
    // starting with exactly those characters, as env takes its assignments before the program's
    // name.
    noColor.replace(0, std::string("env -i ").size(), "env -i NO_COLOR=1 ");
    // "vesk-exit=" tells the polling loop that both tables are drawn; the number is the second
    // run's status. The sleep keeps the pane open, since tmux closes it when the command ends and
    // the screen would be lost.
    const std::string script = veskInCleanEnvironment(sim, home) + " node -o table; echo; " + noColor +
                               " node -o table; echo vesk-exit=$?; sleep 3600";
    tmux({"-S", socket, "-f", config, "new-session", "-d", "-x", "50", "-y", "12", script});
    std::string screen;
    // Waits at most about 500 × 20 ms, or 10 seconds, and leaves as soon as the marker shows.
    for (int i = 0; i < 500 && screen.find("vesk-exit=") == std::string::npos; ++i) {
        std::this_thread::sleep_for(20ms);
        // -e keeps the escape sequences in the captured text; without it the checks for bold and
        // colour would see plain text.
        screen = tmux({"-S", socket, "capture-pane", "-e", "-p", "-t", "0"}, true);
    }
    // Done before the assertions, because a failed ASSERT returns at once and the server would go
    // on running.
    tmux({"-S", socket, "kill-server"});
    ASSERT_NE(screen.find("vesk-exit=0"), std::string::npos) << screen;
    std::vector<std::string> rows;
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);)
        if (line.find("node-nnn") != std::string::npos || line.find("NAME") != std::string::npos) rows.push_back(line);
    // Rows come in screen order: 0 and 1 are the header and node with colour, 2 and 3 the same
    // with NO_COLOR. The indexing below needs all four.
    ASSERT_EQ(rows.size(), 4u) << screen;
    // The name is cut so that the row stays on one line of the pane.
    for (const std::string& row : {rows[1], rows[3]}) {
        EXPECT_NE(row.find("node-nnnn"), std::string::npos) << row;
        // The pool after the "…" shows that the name gave up the space and the later columns
        // stayed on the line.
        EXPECT_NE(row.find("n…   cpu   "), std::string::npos) << row;
    }
    EXPECT_NE(rows[0].find("\x1b[1mNAME"), std::string::npos) << "a bold header on a terminal: " << rows[0];
    EXPECT_EQ(rows[2].find('\x1b'), std::string::npos) << "no colour with NO_COLOR: " << rows[2];
}

// Runs the bash script for real, but checks the fish script only as text.
TEST_F(Output, CompletionOffersFormatsAndHelpTopics) {
    Outcome script = run({"completion", "bash"});
    ASSERT_EQ(script.status, 0);
    home.writeFile("vesk.bash", script.out);
    // complete_line does what an interactive bash does on Tab: it fills COMP_WORDS, points
    // COMP_CWORD at the last word, calls _vesk and prints COMPREPLY on one line. "vesk env get
    // --output w" is five words, so the index is 4 and the answer "wide". A final '' stands for a
    // new word not yet begun.
    Outcome r = runProgram(
        "bash", {.args = {"-c", "source " + home.path() + "/vesk.bash\n"
                                "complete_line() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                "_vesk; echo \"${COMPREPLY[*]}\"; }\n"
                                "complete_line vesk node -o ''\n"
                                "complete_line vesk env get --output w\n"
                                "complete_line vesk help ''\n"
                                "complete_line vesk help no\n"
                                "complete_line vesk help node ''\n"},
                 .home = &home});
    ASSERT_EQ(r.status, 0) << r.err;
    // One line for each call, in order.
    EXPECT_EQ(r.out,
              "json yaml table wide name name0\nwide\ncert get-pem env image node profile veltro dashboard completion "
              "help context doctor\nnode\ninfo add rm\n");

    Outcome fish = run({"completion", "fish"});
    // In fish, -r says that the option needs a value and -a lists the values offered.
    EXPECT_NE(fish.out.find("-l output -s o -r -a 'json yaml table wide name name0'"), std::string::npos);
    // The topics under "help node" are offered until one of them is on the line.
    EXPECT_NE(fish.out.find("complete -c vesk -n '__fish_seen_subcommand_from help; and __fish_seen_subcommand_from "
                            "node; and not __fish_seen_subcommand_from info add rm' -a 'info add rm'"),
              std::string::npos);
}

// "prod" has no Description, and "dev" has no Type, Pools or HeadAddress, so both rows of the wide
// table contain "-" cells.
class EnvOutput : public Output {
protected:
    void SetUp() override {
        sim.putData("envs", R"([{"EnvName":"prod","Type":"slurm","HeadAddress":"10.0.0.1",)"
                            R"("Pools":[{"PoolName":"cpu"},{"PoolName":"gpu"}]},)"
                            R"({"EnvName":"dev","Description":"scratch"}])");
    }
};

TEST_F(EnvOutput, EachFormatPrintsItsViewOfTheEnvironments) {
    const Outcome plain = run({"env", "get"});
    // The older -y switch gives the reference for -o yaml, as the plain run does for -o json.
    const Outcome yaml = run({"env", "get", "-y"});
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(yaml.status, 0);
    // The whole list is an object with the records under .Environments, while -n prints the one
    // record itself; hence .Environments[].EnvName in one filter and .Pools in the other. Several
    // pools share a cell, joined by commas.
    const std::vector<Case> cases = {
        {{"env", "get", "-o", "json"}, records(plain.out)},
        {{"env", "get", "-o", "yaml"}, records(yaml.out)},
        {{"env", "get", "-y", "-o", "yaml"}, records(yaml.out)},
        {{"env", "get", "-o", "table"}, "NAME   TYPE    POOLS     HEAD-ADDRESS\n"
                                                     "prod   slurm   cpu,gpu   10.0.0.1\n"
                                                     "dev    -       -         -\n"},
        {{"env", "get", "-o", "wide"},
         "NAME   TYPE    POOLS     HEAD-ADDRESS   ID   K8S-CLUSTER   SLURM-PARTITION   DESCRIPTION\n"
                     "prod   slurm   cpu,gpu   10.0.0.1       -    -             -                 -\n"
                     "dev    -       -         -              -    -             -                 scratch\n"},
        {{"env", "get", "-o", "name"}, "prod\ndev\n"},
        {{"env", "get", "--jq", ".Environments[].EnvName"}, "prod\ndev\n"},
        {{"env", "get", "-n", "prod", "-o", "name"}, "prod\n"},
        {{"env", "get", "-n", "prod", "--jq", "[.Pools[].PoolName] | join(\" \")"}, "cpu gpu\n"},
    };
    expectPrints(cases);
}

TEST_F(EnvOutput, BadChoicesFailBeforeAnyRequest) {
    // An unknown format, a filter that does not parse, and -y together with --jq or with -o json.
    // The last differs from -y -o yaml, which agrees with itself and is accepted above.
    for (std::vector<std::string> args : {std::vector<std::string>{"env", "get", "-o", "yml"},
                                          {"env", "get", "--jq", "{"},
                                          {"env", "get", "-y", "--jq", "."},
                                          {"env", "get", "-y", "-o", "json"}}) {
        sim.clearRequests();
        Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << args.back();
        // Some message is required, but its wording is not fixed here.
        EXPECT_NE(r.err, "") << args.back();
        EXPECT_TRUE(sim.requests().empty()) << args.back();
    }
}

TEST_F(Output, DebugShowsTheStartOfARefusedAnswersBodyEscaped) {
    home.writeFile("env.json", R"({"EnvName":"prod"})");
    const std::vector<std::string> add{"env", "add", "-p", home.path() + "/env.json"};
    sim.fault(R"({"method":"POST","path":"/v1/env","status":409,"body":"{\"error\":\"prod already exists\"}"})");
    // Stops before the elapsed time, which differs from run to run.
    const std::string trace = fmt::format("vesk: POST http://127.0.0.1:{}/v1/env -> 409 in ", sim.port());

    // The reference run without the trace: the warning and the failure are both on standard
    // output, and standard error is empty.
    Outcome plain = run(add);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, warning() + "Failed to add new environment: received error status code: 409\n");
    EXPECT_EQ(plain.err, "");

    // The trace can be turned on by the variable or by the flag. The empty map stands for the
    // flag.
    for (auto env : {std::map<std::string, std::string>{{"VESK_DEBUG", "1"}}, std::map<std::string, std::string>{}}) {
        std::vector<std::string> args = add;
        // Placed before the sub-command here and at the very end in the last run below, so both
        // positions must work.
        if (env.empty()) args.insert(args.begin(), "--debug");
        Outcome r = run(args, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, plain.out) << "standard output is unchanged";
        const auto at = r.err.find(trace);
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_TRUE(r.err.ends_with("(plain HTTP)\nvesk: answer body: {\"error\":\"prod already exists\"}\n")) << r.err;
    }

    // Control characters become escapes; only the first KiB is shown.
    sim.reset();
    // The escapes are still text in this raw literal; they become real control characters when the
    // JSON is decoded. The reset above removed the 409 set for the same path.
    sim.fault(R"({"method":"POST","path":"/v1/env","status":500,"body":"\u001b]0;PWNED\u0007\r\n)" +
              std::string(2000, 'x') + "\"}");
    std::vector<std::string> traced = add;
    traced.push_back("--debug");
    Outcome r = run(traced);
    EXPECT_EQ(r.status, 1);
    // The limit counts bytes of the body, not of the escaped text. ESC, "]0;PWNED", BEL, CR and LF
    // take 1 + 8 + 1 + 2 = 12 bytes, which leaves 1012 of the 2000 x's before the "…".
    const std::string shown = "vesk: answer body: \\u001b]0;PWNED\\u0007\\r\\n" + std::string(1024 - 12, 'x') + "…\n";
    EXPECT_TRUE(r.err.ends_with(shown)) << r.err;
    // A raw ESC would let the answer drive the terminal; this sequence sets the window title.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace e2e
