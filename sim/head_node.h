#pragma once
// The head node's REST interface under /v1/, over in-memory state.

#include <cstdint>
#include <expected>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "data.h"
#include "jobs.h"
#include "reply.h"
#include "target.h"

namespace sim {

struct Config {
    std::int64_t jobMs = 1500;
    std::uint64_t tarballSize = 64 * 1024;
};

class HeadNode {
public:
    HeadNode(Data startup, Config config);

    /// Answers a request whose target starts with /v1/.
    Reply handle(std::string_view method, const Target& target, const std::string& body);

    /// Restores the start-up data and configuration and forgets all jobs.
    void reset();
    /// Replaces one kind's objects with the elements of a JSON array.
    std::expected<void, std::string> replaceData(std::string_view kind, std::string_view body);
    /// Applies {"job_ms":..., "tarball_size":...}; either key may be left out.
    std::expected<void, std::string> configure(std::string_view body);

private:
    using Segments = std::span<const std::string>;

    Reply resource(Collection& c, std::string_view method, Segments rest, const Target& t, const std::string& body);
    Reply update(Collection& c, const Target& t, const std::string& body);
    Reply veltro(std::string_view method, Segments rest, const Target& t, const std::string& body);
    Reply addNode(const std::string& body);
    Reply startJob(JobType type, const std::string& body);
    Reply taskStatus(std::string_view id);
    void settleJobs();
    void settle(Job& job);
    std::expected<void, std::string> runParse(const Job& job);
    std::expected<void, std::string> runExport(const Job& job);

    std::mutex mu_;
    const Data startup_;
    const Config startupConfig_;
    Data data_;
    Config config_;
    Jobs jobs_;
    std::uint64_t nodeSerial_ = 1000000;
};

}  // namespace sim
