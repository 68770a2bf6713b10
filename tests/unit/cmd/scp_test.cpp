/*
 * Runs real programs through runProgram and checks the result it hands back: a flag that a failing
 * exit or a signal clears, and one text that joins both output streams in the order written.
 */
#include "cmd/scp.h"

#include <gtest/gtest.h>

namespace vesk::cmd {
namespace {

TEST(RunProgram, CapturesBothStreamsInOrderAndTheExitStatus) {
    auto ok = runProgram("sh", {"-c", "echo one; echo two >&2; echo three"});
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.output, "one\ntwo\nthree\n");

    auto failed = runProgram("sh", {"-c", "echo lost connection >&2; exit 1"});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.output, "lost connection\n");

    // What the remote side says cannot drive the terminal it is printed on.
    auto hostile = runProgram("printf", {"scp: \\033]0;x\\007 \\302\\233 \\342\\200\\256 gone\\rover\\r\\n"});
    // printf turns the octal codes into bytes, so \302\233 arrives as U+009B. A carriage return
    // inside the line is escaped, but the one in the final line ending is kept.
    EXPECT_EQ(hostile.output, "scp: \\u001b]0;x\\u0007 \\u009b \\u202e gone\\u000dover\r\n");

    auto killed = runProgram("sh", {"-c", "kill -9 $$"});
    EXPECT_FALSE(killed.ok);
}

TEST(RunProgram, PassesArgumentsWithoutAShell) {
    // printf repeats its format for each argument, so every bar closes one argument that arrived
    // whole.
    auto run = runProgram("printf", {"%s|", "a b", "$HOME;x", "*"});
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, "a b|$HOME;x|*|");
}

TEST(RunProgram, GivesAnEmptyStandardInput) {
    // cat ends only when its input does.
    auto run = runProgram("cat", {});
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, "");
}

TEST(RunProgram, AProgramThatCannotStartFailsWithNoOutput) {
    auto run = runProgram("no-such-program-vesk-test", {"x"});
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace vesk::cmd
