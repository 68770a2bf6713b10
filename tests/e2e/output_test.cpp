// The opt-in outputs of the commands that print records: -o/--output, --jq,
// and the refused answer's body in the --debug trace.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

// GoogleTest builds a new fixture object for each test, so each has its own simulator and home,
// and no fault or file carries over.
class Output : public testing::Test {
protected:
    Sim sim = Sim::start();
    Home home;

    // emplace does not replace a key that is present, so a test can pass its own address or port
    // in `env`.
    Outcome run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        env.emplace("QUARL_ADDRESS", "127.0.0.1");
        env.emplace("QUARL_PORT", std::to_string(sim.port()));
        return vesk({.args = std::move(args), .env = env, .home = &home});
    }
    std::string warning() const {
        return "Warning, no pem file found in " + home.path() + "/.vesk/ nor /etc/ssl/certs/. Defaulting to http\n";
    }
};

// A refused POST must read the same on standard output with and without the trace; the trace adds
// only to standard error.
TEST_F(Output, DebugShowsTheStartOfARefusedAnswersBodyEscaped) {
    home.writeFile("env.json", R"({"EnvName":"prod"})");
    const std::vector<std::string> add{"env", "add", "-p", home.path() + "/env.json"};
    sim.fault(R"({"method":"POST","path":"/v1/env","status":409,"body":"{\"error\":\"prod already exists\"}"})");
    // The elapsed time comes next and varies, so the expected text ends at "in ".
    const std::string trace = fmt::format("vesk: POST http://127.0.0.1:{}/v1/env -> 409 in ", sim.port());

    Outcome plain = run(add);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, warning() + "Failed to add new environment: received error status code: 409\n");
    EXPECT_EQ(plain.err, "");

    // First the variable, then the flag, which is added when the map is empty.
    for (auto env : {std::map<std::string, std::string>{{"VESK_DEBUG", "1"}}, std::map<std::string, std::string>{}}) {
        std::vector<std::string> args = add;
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
    // JSON decoding turns these escapes into real control characters.
    sim.fault(R"({"method":"POST","path":"/v1/env","status":500,"body":"\u001b]0;PWNED\u0007\r\n)" +
              std::string(2000, 'x') + "\"}");
    std::vector<std::string> traced = add;
    traced.push_back("--debug");
    Outcome r = run(traced);
    EXPECT_EQ(r.status, 1);
    // Twelve bytes come before the x's, counted unescaped, so 1012 x's fill the 1024 shown.
    const std::string shown = "vesk: answer body: \\u001b]0;PWNED\\u0007\\r\\n" + std::string(1024 - 12, 'x') + "…\n";
    EXPECT_TRUE(r.err.ends_with(shown)) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace e2e
