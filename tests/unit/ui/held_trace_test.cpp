// The request trace of the full-screen programs: workers trace at once, and
// every line comes out whole, held until the terminal is back or written as
// it comes.

#include <fmt/format.h>
#include <fmt/ostream.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ui/held_trace.h"

namespace ui {
namespace {

// Every call writes one trace line, in one write, as the request layer does.
BackendPtr tracing() {
    auto b = std::make_shared<Backend>();
    b->GetResource = [](const quarl::Server& s, const std::string& type,
                        const std::string& name) -> quarl::Result<std::string> {
        // A null Trace writes nothing, so a line appears only when the backend gets a server with
        // a stream set. The first test below finds held.server.Trace null and still expects the
        // lines, so the wrapped backend has to supply a stream itself.
        if (s.Trace) {
            fmt::print(*s.Trace, "vesk: GET {}/v1/{}/{} -> 200 in 1 ms (plain HTTP)\n", s.BaseURL, type, name);
            s.Trace->flush();
        }
        return std::string("{}");
    };
    return b;
}

// Newlines are stripped and a final one adds no empty entry, so the size of the result is the
// number of lines written.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

constexpr int kWorkers = 6;
constexpr int kCallsEach = 150;

// Traces from `kWorkers` threads at once; the lines each one wrote.
std::set<std::string> traceAtOnce(const HeldTracing& held) {
    // Built before the threads start, so they share only `held`. 6 workers times 150 calls give
    // 900 distinct lines, stored without the newline to match what lines() returns.
    std::set<std::string> expected;
    for (int w = 0; w < kWorkers; ++w)
        for (int k = 0; k < kCallsEach; ++k)
            expected.insert(fmt::format("vesk: GET http://head/v1/worker{}/call{} -> 200 in 1 ms (plain HTTP)", w, k));
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&held, w] {
            for (int k = 0; k < kCallsEach; ++k)
                (void)held.backend->GetResource(held.server, fmt::format("worker{}", w), fmt::format("call{}", k));
        });
    for (auto& t : workers) t.join();
    return expected;
}

// server.Trace points at this object's own `target`, which is declared first so that it exists
// when its address is taken. A Traced must outlive every server copied from it that may still
// trace.
struct Traced {
    std::ostringstream target;
    quarl::Server server = [this] {
        quarl::Server s;
        s.BaseURL = "http://head";
        s.Trace = &target;
        return s;
    }();
};

TEST(TraceFromWorkers, HeldWhileTheScreenIsUpThenWrittenWholeUnderAHeading) {
    Traced t;
    HeldTracing held = HoldTrace(t.server, tracing(), /*sharesScreen=*/true);
    EXPECT_EQ(held.server.Trace, nullptr) << "no request traces on its own";
    const std::set<std::string> expected = traceAtOnce(held);
    EXPECT_EQ(t.target.str(), "") << "nothing reaches the screen's terminal while it is up";
    held.release();
    std::vector<std::string> got = lines(t.target.str());
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "vesk: the request trace, held while the screen was up:");
    got.erase(got.begin());
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
    // The set comparison above cannot see a line written twice; the count can.
    EXPECT_EQ(got.size(), expected.size());

    (void)held.backend->GetResource(held.server, "late", "call");
    held.release();
    // The late call's line stays out even after a second release: 900 lines and one heading remain
    // 901.
    EXPECT_EQ(lines(t.target.str()).size(), expected.size() + 1) << "after the end nothing more is written";
}

TEST(TraceFromWorkers, WrittenWholeAsItComesWhenItGoesElsewhere) {
    Traced t;
    HeldTracing held = HoldTrace(t.server, tracing(), /*sharesScreen=*/false);
    const std::set<std::string> expected = traceAtOnce(held);
    const std::vector<std::string> got = lines(t.target.str());
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
    EXPECT_EQ(got.size(), expected.size());
    held.release();
    EXPECT_EQ(lines(t.target.str()).size(), expected.size()) << "no heading: nothing was held";
}

TEST(HeldTrace, KeepsTheNewestWholeLinesWithinItsBound) {
    Traced t;
    HeldTracing held = HoldTrace(t.server, tracing(), true);
    const std::string padding(1000, 'x');
    // Every line is longer than its 1000 bytes of padding, so this many calls exceed the bound by
    // more than 499,000 bytes and some lines have to go.
    const int calls = static_cast<int>(kHeldTraceBytes / 1000) + 500;
    for (int k = 0; k < calls; ++k) (void)held.backend->GetResource(held.server, padding, std::to_string(k));
    held.release();
    const std::vector<std::string> got = lines(t.target.str());
    // Heading, notice of dropped lines and at least one kept line: index 2 and the unsigned
    // subtraction of 2 below rely on it.
    ASSERT_GE(got.size(), 3u);
    // The 1000 bytes on top leave room for the heading and the notice.
    EXPECT_LE(t.target.str().size(), kHeldTraceBytes + 1000);
    const std::size_t kept = got.size() - 2;
    EXPECT_EQ(got[1], fmt::format("vesk: ({} older trace lines were dropped; the last {} MiB are kept)",
                                  static_cast<std::size_t>(calls) - kept, kHeldTraceBytes >> 20));
    // The oldest kept line has to show its beginning, which proves that lines are dropped whole
    // and not cut.
    EXPECT_TRUE(got[2].starts_with("vesk: GET http://head/v1/" + padding + "/")) << got[2].substr(0, 60);
    EXPECT_TRUE(got.back().find("/" + std::to_string(calls - 1) + " -> 200") != std::string::npos);
}

TEST(HeldTrace, WithoutATraceTheServerAndBackendStayAsTheyAre) {
    quarl::Server server;
    BackendPtr backend = tracing();
    HeldTracing held = HoldTrace(server, backend, true);
    EXPECT_EQ(held.backend, backend);
    held.release();
}

}  // namespace
}  // namespace ui
