// Output that cannot be written is a failure: a full device gives one line on
// standard error and status 1, for every kind of command.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/fake_server.h"
#include "e2e/harness.h"

namespace {

TEST(LostOutput, IsReportedWithStatusOne) {
    const std::string json = R"({"Environments":[{"EnvName":"prod"}]})";
    e2e::FakeServer server("127.0.0.41", {e2e::FakeReply{"HTTP/1.1 200 OK\r\nContent-Length: " +
                                                         std::to_string(json.size()) + "\r\n\r\n" + json}});
    const std::vector<std::vector<std::string>> commands = {
        {"--version"}, {"--help"}, {"env", "--help"}, {"env", "get", "--address", server.address()}};
    for (const auto& args : commands) {
        std::vector<std::string> shell = {"-c", "exec \"$@\" > /dev/full", "sh", VESK_BIN};
        shell.insert(shell.end(), args.begin(), args.end());
        auto outcome = e2e::runProgram("sh", e2e::Run{.args = shell});
        EXPECT_EQ(outcome.status, 1) << args[0];
        // The system's reason follows when it is still known.
        EXPECT_TRUE(outcome.err.starts_with("vesk: failed to write to standard output")) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
}

}  // namespace
