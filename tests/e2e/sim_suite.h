#pragma once
// A fixture for test suites that share one plain-HTTP simulator: it starts
// with the suite, is reset before every test, and each test gets a fresh
// home directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {

class SimSuite : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    Sim& sim() { return *sim_; }
    /// vesk with `args`, in the home directory, pointed at the simulator.
    e2e::Run run(std::vector<std::string> args) const;
    /// The plain-HTTP warning that vesk prints first from this home.
    std::string warning() const;

    Home home_;

private:
    // Suites run one after another, so one slot serves them all.
    static Sim* sim_;
};

}  // namespace e2e
