#pragma once
// The whole simulator behind every listener: the head node, the control API
// under /_sim/, injected faults and the request log.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "faults.h"
#include "head_node.h"
#include "request_log.h"

namespace sim {

class Simulator {
public:
    Simulator(Data startup, Config config, std::FILE* logSink);

    /// Registers the catch-all handlers and server settings on a listener.
    void install(httplib::Server& server);

    /// Wakes delayed requests and cuts running streams short, for shutdown.
    void stop();

private:
    void serve(const httplib::Request& req, httplib::Response& res);
    Reply control(const httplib::Request& req, std::string_view path);
    /// How a body goes out: whole, or cut short, reset or stalled by a fault.
    struct Shape {
        std::int64_t cutAfter = -1;    ///< bytes sent before the connection is closed; -1: all
        bool reset = false;            ///< the cut is a reset (RST)
        std::int64_t stallAfter = -1;  ///< bytes sent before the body stops until the client leaves
        int fd = -1;                   ///< the connection's socket, found for a reset or a stall
        std::int64_t chunkDelayMs = 0;  ///< pause before each body piece after the first; 0: none
    };
    void send(const Reply& reply, Shape shape, httplib::Response& res);
    /// Sleeps up to `ms`, returning early on stop().
    void pause(std::int64_t ms);

    HeadNode head_;
    Faults faults_;
    RequestLog log_;
    std::atomic<bool> stopping_{false};
    std::mutex stopMu_;
    std::condition_variable stopCv_;
};

}  // namespace sim
