/*
 * Holds the suite's simulator behind a static pointer, which must be filled before a test's reset
 * or run dereferences it.
 */
#include "e2e/sim_suite.h"

namespace e2e {

Sim* SimSuite::sim_ = nullptr;

void SimSuite::SetUpTestSuite() { sim_ = new Sim(Sim::start()); }

void SimSuite::TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
}

void SimSuite::SetUp() { sim_->reset(); }

// The returned Run points at home_, so it must not outlive the fixture.
e2e::Run SimSuite::run(std::vector<std::string> args) const {
    return e2e::Run{.args = std::move(args),
               .env = {{"QUARL_ADDRESS", "127.0.0.1"}, {"QUARL_PORT", std::to_string(sim_->port())}},
               .home = &home_};
}

std::string SimSuite::warning() const {
    return "Warning, no pem file found in " + home_.path() + "/.vesk/ nor /etc/ssl/certs/. Defaulting to http\n";
}

}  // namespace e2e
