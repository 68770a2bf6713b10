// `vesk __complete`, the hidden entry point of the completion scripts: names
// only on standard output, and silence with status 0 whenever the head node
// cannot give them in time.
#include <gtest/gtest.h>

#include <chrono>

#include "e2e/harness.h"
#include "e2e/sim_suite.h"

namespace e2e {
namespace {

class CompleteNames : public SimSuite {
protected:
    Outcome complete(std::vector<std::string> args) { return vesk(run(std::move(args))); }
};

// The expected target is the whole list without a query, so the prefix is applied by vesk itself;
// the names keep the server's order.
TEST_F(CompleteNames, PrintsTheNamesOfEachKindThatStartWithThePrefix) {
    struct Case {
        std::vector<std::string> args;
        std::string out, target;
    } cases[] = {
        {{"env"}, "prod\ndev\ngpu-lab\n", "/v1/envs"},
        {{"env", ""}, "prod\ndev\ngpu-lab\n", "/v1/envs"},
        {{"env", "gpu"}, "gpu-lab\n", "/v1/envs"},
        {{"profile", "g"}, "gpu-workers\n", "/v1/profiles"},
        {{"image", ""}, "rocky-9\nubuntu-22\n", "/v1/images"},
        {{"node", "node-"}, "node-a1\nnode-a2\n", "/v1/veltro/vms"},
        {{"env", "-x"}, "", "/v1/envs"},  // after "--", a prefix may start with a dash
        {{"env", "zzz"}, "", "/v1/envs"},
    };
    for (const auto& c : cases) {
        // Without this the log would add up over the cases, and the check for exactly one request
        // would fail from the second case on.
        sim().clearRequests();
        std::vector<std::string> args{"__complete", "--"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = complete(args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out, c.out) << "only names, without the plain-HTTP warning";
        EXPECT_EQ(r.err, "");
        auto log = sim().requests();
        // Even a prefix that matches nothing costs one request, and a match costs no second one.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].method, "GET");
        EXPECT_EQ(log[0].target, c.target);
    }
}

TEST_F(CompleteNames, SkipsNamesThatWouldNotReadAsOneLine) {
    // In the raw string \n stays a JSON escape, so the first name holds a real line break once
    // parsed. It, the empty name and the entry without EnvName are dropped, yet the good name
    // after them is still printed.
    sim().putData("envs", R"([{"EnvName":"two\nlines"},{"EnvName":""},{"Id":"no-name"},{"EnvName":"alpha"}])");
    Outcome r = complete({"__complete", "env"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "alpha\n");
}

TEST_F(CompleteNames, GivesNothingWhenTheHeadNodeFailsOrIsSlow) {
    sim().fault(R"({"method":"GET","path":"/v1/profiles","status":500,"body":"{}"})");
    sim().fault(R"({"method":"GET","path":"/v1/images","status":200,"body":"not json"})");
    // The delay is longer than the 5 seconds allowed below, so a run that waited for this answer
    // would fail the test.
    sim().fault(R"({"method":"GET","path":"/v1/envs","status":200,"body":"{}","delay_ms":8000})");
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"__complete", "profile"}},
        {{"__complete", "image"}},
        {{"--address", "127.0.0.1:1", "__complete", "node"}},  // nothing listens
        {{"__complete", "env"}},                               // no answer within a second
        {{"--request-timeout", "1h", "__complete", "env"}},    // a longer limit does not lift it
    };
    for (const auto& c : cases) {
        auto started = std::chrono::steady_clock::now();
        Outcome r = complete(c.args);
        auto took = std::chrono::steady_clock::now() - started;
        // The kind is the last word in each case, also where options come first, so it labels the
        // failure.
        EXPECT_EQ(r.status, 0) << c.args.back();
        EXPECT_EQ(r.out, "") << c.args.back();
        EXPECT_EQ(r.err, "") << c.args.back();
        // Leaves a slow machine ample room over the one-second limit while staying under the
        // 8-second delay.
        EXPECT_LT(took, std::chrono::seconds(5)) << c.args.back();
    }
}

}  // namespace
}  // namespace e2e
