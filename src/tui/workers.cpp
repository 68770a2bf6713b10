/*
 * Runs each piece of work on a thread that stays listed until Reap joins it, while stopping is
 * only a request that the work itself must heed.
 */
#include "tui/workers.h"

namespace tui {

Workers::~Workers() {
    for (Worker& w : workers_) {
        w.stop.request_stop();
        if (w.thread.joinable()) w.thread.detach();
    }
}

void Workers::Start(const Cmd& work) {
    if (!work.workKind().empty())
        for (Worker& w : workers_)
            if (w.kind == work.workKind()) w.stop.request_stop();
    Worker& w = workers_.emplace_back();
    w.kind = work.workKind();
    // Captures copies alone, no reference to this object, so a thread detached by the destructor
    // can outlive it.
    w.thread = std::thread([post = post_, work, stop = w.stop.get_token(), ended = w.ended] {
        post(work.runWork(stop), stop);
        // Set last, so Reap joins only threads with nothing left to do.
        ended->store(true);
    });
}

void Workers::Reap() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->ended->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

bool Workers::StopAll(std::chrono::milliseconds limit) {
    for (Worker& w : workers_) w.stop.request_stop();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Reap();
        if (workers_.empty()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace tui
