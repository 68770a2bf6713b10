#pragma once
// A process made of plain values: string streams, the given environment and
// no terminal, so that a test neither reads nor changes the real one.

#include <sstream>
#include <utility>

#include "cmd/process.h"

namespace vesk::cmd {

struct FakeProcess {
    explicit FakeProcess(Environment env = {})
        : process{.in = in, .out = out, .err = err, .environment = std::move(env)} {}

    std::istringstream in;
    std::ostringstream out, err;
    Process process;
};

}  // namespace vesk::cmd
