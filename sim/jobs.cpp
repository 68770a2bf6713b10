/*
 * Keeps jobs in start order in one vector. Pointers and references into it may dangle after the
 * next start() or clear().
 */
#include "jobs.h"

#include <fmt/format.h>

#include <random>

namespace sim {

const Job& Jobs::start(JobType type, std::string request, std::chrono::milliseconds runFor) {
    // One random salt per process plus a counter that clear() leaves running, so forgotten ids are
    // not reissued.
    static const std::uint32_t salt = std::random_device{}();
    Job job;
    job.id = fmt::format("{:08x}-{:04x}", salt, next_++);
    job.type = type;
    job.request = std::move(request);
    job.due = Clock::now() + runFor;
    jobs_.push_back(std::move(job));
    return jobs_.back();
}

Job* Jobs::find(std::string_view id) {
    for (auto& j : jobs_) {
        if (j.id == id) return &j;
    }
    return nullptr;
}

std::vector<Job*> Jobs::due(Clock::time_point now) {
    std::vector<Job*> out;
    for (auto& j : jobs_) {
        if (!j.settled && j.due <= now) out.push_back(&j);
    }
    return out;
}

}  // namespace sim
