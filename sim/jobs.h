#pragma once
// Server jobs (image parsing, data export): each runs for a set time and is
// settled (its effect applied, its outcome fixed) the first time a request
// arrives after that.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Clock = std::chrono::steady_clock;

enum class JobType { parse, exportData };

struct Job {
    std::string id;
    JobType type = JobType::parse;
    std::string request;  ///< the body that started it
    Clock::time_point due;
    bool settled = false;
    int outcome = 200;  ///< the task status once settled: 200 done, 400 failed
    std::string failure;
};

class Jobs {
public:
    /// Starts a job and returns its id (opaque; unique for the process's life).
    const Job& start(JobType type, std::string request, std::chrono::milliseconds runFor);
    Job* find(std::string_view id);
    /// Jobs whose time is up but that are not settled yet, oldest first.
    std::vector<Job*> due(Clock::time_point now);
    void clear() { jobs_.clear(); }

private:
    std::vector<Job> jobs_;
    std::uint64_t next_ = 1;
};

}  // namespace sim
