#pragma once
// The worker threads of one run of the loop: at most one per kind of work,
// each stoppable, each joined once it has ended.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <thread>

#include "tui/cmd.h"

namespace tui {

class Workers {
public:
    /// `post` takes each worker's message, with the worker's stop token: a
    /// message whose work was asked to stop is not to be delivered.
    using Post = std::function<void(Msg, std::stop_token)>;

    explicit Workers(Post post) : post_(std::move(post)) {}
    /// Workers still running are asked to stop and left to end on their own.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    /// Runs `work` on a thread of its own, first asking the one of the same
    /// kind that still runs (if any) to stop.
    void Start(const Cmd& work);
    /// Joins the workers that have ended.
    void Reap();
    /// The workers not joined yet.
    std::size_t Count() const { return workers_.size(); }
    /// Asks every worker to stop and waits up to `limit` for them to end.
    /// True when none is left.
    bool StopAll(std::chrono::milliseconds limit);

private:
    struct Worker {
        std::string kind;
        std::stop_source stop;
        std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
        std::thread thread;
    };

    Post post_;
    std::list<Worker> workers_;
};

}  // namespace tui
