#pragma once
// The record of every request other than the control calls: kept in memory
// for tests to read back, and one line each written to the log file.

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct LoggedRequest {
    std::string method, target, body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class RequestLog {
public:
    /// `sink` gets one line per request: method, raw target, body size.
    explicit RequestLog(std::FILE* sink) : sink_(sink) {}

    void record(LoggedRequest r);
    void clear();
    /// [{"method","target","headers":[[name,value],...],"body"},...] in arrival order.
    std::string json() const;

private:
    /// Older entries are dropped beyond this many, so a long benchmark cannot
    /// exhaust memory.
    static constexpr std::size_t maxEntries = 100000;

    std::FILE* sink_;
    mutable std::mutex mu_;
    std::vector<LoggedRequest> entries_;
};

}  // namespace sim
