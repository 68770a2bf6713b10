// The opt-in conveniences: request time limit, request trace, help examples,
// `vesk help`, completion scripts and the manual page.
#include <gtest/gtest.h>

#include <chrono>

#include "e2e/harness.h"

namespace e2e {
namespace {

using Extras = SimTest;

TEST_F(Extras, RequestTimeoutBoundsASlowAnswerAndNamesTheLimit) {
    // Makes the simulator hold back its answer for 5 seconds, far beyond the 300 ms limit given
    // below.
    sim.fault(R"({"method":"GET","path":"/v1/envs","status":200,"body":"{}","delay_ms":5000})");
    auto started = std::chrono::steady_clock::now();
    Outcome r = run({"env", "get", "--request-timeout", "300ms"});
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.status, 1);
    // The message is expected on standard output, and it has to name the full URL, the limit and
    // the option that set it.
    EXPECT_NE(r.out.find("Failed to get environments: GET http://127.0.0.1:" + std::to_string(sim.port()) +
                         "/v1/envs: no answer within the request time limit of 300 ms (--request-timeout)\n"),
              std::string::npos)
        << r.out;
    // Less than the 5 second delay, so the test cannot pass by waiting for the late answer.
    EXPECT_LT(took, std::chrono::seconds(4));
}

// The values cover a number without a unit, no number at all, two decimal points, a unit that is
// not accepted and a negative duration.
TEST_F(Extras, RequestTimeoutRejectsWhatIsNoDuration) {
    for (const char* bad : {"10", "abc", "1.2.3s", "5d", "-1s"}) {
        Outcome r = run({"env", "get", "--request-timeout", bad});
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_NE(r.err.find("invalid argument \"" + std::string(bad) + "\" for \"--request-timeout\""),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "") << bad;
    }
    // The arguments are rejected before a request is made, so the simulator must have seen none
    // over the five runs.
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(Extras, DebugTracesRequestsOnStandardErrorWithoutBodies) {
    // The marker text sits in the request body, so finding it on standard error would mean that
    // the trace prints bodies.
    home.writeFile("env.json", R"({"EnvName":"traced","Security":{"UserKeyPem":"SECRET-KEY"}})");
    // Two rounds switch the trace on, first by the environment variable, then by --debug, which is
    // added when the map is empty. Each round ends by removing the environment, so the next can
    // add the same name again.
    for (auto how : {std::map<std::string, std::string>{{"VESK_DEBUG", "1"}}, std::map<std::string, std::string>{}}) {
        std::vector<std::string> args{"env", "add", "-p", home.path() + "/env.json"};
        if (how.empty()) args.push_back("--debug");
        Outcome r = run(args, how);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.err.find("vesk: POST http://127.0.0.1:" + std::to_string(sim.port()) + "/v1/env -> "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("(plain HTTP)"), std::string::npos);
        EXPECT_EQ(r.err.find("SECRET"), std::string::npos);
        EXPECT_EQ(r.out.find("vesk:"), std::string::npos) << "stdout stays as without the trace";
        (void)run({"env", "rm", "-n", "traced"});
    }
}

TEST_F(Extras, HelpShowsExamplesAndHelpCommandMatchesDashH) {
    Outcome viaCommand = run({"help", "node", "add"});
    Outcome viaFlag = run({"node", "add", "-h"});
    EXPECT_EQ(viaCommand.status, 0);
    // Compares the whole text, so the two ways to ask for help cannot drift apart.
    EXPECT_EQ(viaCommand.out, viaFlag.out);
    EXPECT_NE(viaFlag.out.find("Examples:\n  vesk node add -n node-9"), std::string::npos) << viaFlag.out;

    Outcome unknown = run({"help", "nope"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("Unknown help topic \"nope\""), std::string::npos);
}

TEST_F(Extras, BashCompletionCompletesCommandsOptionsAndDownloadNames) {
    Outcome script = run({"completion", "bash"});
    ASSERT_EQ(script.status, 0);
    home.writeFile("vesk.bash", script.out);
    // Stands in for an interactive shell: complete_line fills COMP_WORDS and COMP_CWORD as bash
    // would, calls _vesk and prints the candidates on one line. The last word is the one being
    // completed, so "vesk pro" gives index 1.
    const std::string prelude = "source " + home.path() + "/vesk.bash\n"
                                "complete_line() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vesk; echo \"${COMPREPLY[*]}\"; }\n";
    // vesk itself is on the path and the head node is named, so any request
    // made while completing would reach the simulator.
    const std::string binDir = std::string(VESK_BIN).substr(0, std::string(VESK_BIN).rfind('/'));
    // Each call starts a new bash that sources the script again, so nothing carries over between
    // the groups of lines.
    auto complete = [&](const std::string& lines, std::map<std::string, std::string> env) {
        return runProgram("bash", {.args = {"-c", prelude + lines}, .env = env, .home = &home, .path_prepend = {binDir}});
    };
    const std::map<std::string, std::string> simEnv{{"QUARL_ADDRESS", "127.0.0.1"}, {"QUARL_PORT", std::to_string(sim.port())}};
    Outcome r = complete("complete_line vesk ''\n"
                         "complete_line vesk pro\n"
                         "complete_line vesk veltro download ''\n"
                         "complete_line vesk --address h:1 image add --na\n"
                         "complete_line vesk image add -n ''\n",
                         simEnv);
    ASSERT_EQ(r.status, 0) << r.err;
    // One output line per completion, in order. The last is empty because image add -n takes a new
    // name, for which there is nothing to suggest.
    EXPECT_EQ(r.out,
              "cert get-pem env image node profile veltro dashboard completion help context doctor\nprofile\nlsf slurm\n"
              "--name\n\n");
    EXPECT_TRUE(sim.requests().empty()) << "static completion never touches the network";

    // The value of an option naming an existing object comes from the head
    // node: the one in the environment, or the one named on the line. A head
    // node that does not answer gives nothing, silently.
    r = complete("complete_line vesk env get -n ''\n", simEnv);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "prod dev gpu-lab\n");
    // The first line asks the dead port 1 from the environment and yields an empty line. The
    // second names the simulator with --address, which wins over the environment, and the prefix
    // "g" leaves gpu-1.
    r = complete("complete_line vesk env get -n ''\n"
                 "complete_line vesk --address 127.0.0.1:" + std::to_string(sim.port()) + " node rm --name g\n",
                 {{"QUARL_ADDRESS", "127.0.0.1"}, {"QUARL_PORT", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\ngpu-1\n");
    // A head node that cannot be reached must not print an error into the user's prompt.
    EXPECT_EQ(r.err, "");

    Outcome bad = run({"completion", "tcsh"});
    EXPECT_EQ(bad.status, 1);
}

TEST(ManualPage, RendersWithMan) {
    const std::string page = std::string(VESK_BUILD_DIR) + "/docs/vesk.1";
    // With -l man reads the built page from its path instead of searching the installed ones.
    // Using cat as the pager keeps the run from waiting for a key, and the fixed width makes line
    // breaks independent of the terminal.
    Outcome r = runProgram("man", {.args = {"-l", page}, .env = {{"MANPAGER", "cat"}, {"MANWIDTH", "80"}}});
    // 127 is the shell convention for a command that was not found; the text search covers a
    // runner that reports it in words.
    if (r.status == 127 || r.err.find("not found") != std::string::npos) GTEST_SKIP() << "man is not installed";
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("node add"), std::string::npos);
    EXPECT_NE(r.out.find("QUARL_ADDRESS"), std::string::npos);
}

}  // namespace
}  // namespace e2e
