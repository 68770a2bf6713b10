#include "tui/program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stop_token>
#include <utility>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "tui/terminal.h"
#include "tui/workers.h"

namespace tui {
namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    Clock::time_point due;
    Cmd tick;
};

// Where worker threads leave their messages for the loop. Workers hold it
// by shared pointer, so one that finishes after the loop has ended posts
// into a closed inbox and its message is dropped; the terminal is only
// woken while the inbox is open, which is while the terminal is.
class Inbox {
public:
    explicit Inbox(const Terminal& term) : term_(&term) {}

    void Post(Msg msg, std::stop_token stop) {
        std::lock_guard lock(mu_);
        if (term_ == nullptr) return;
        messages_.push_back({std::move(msg), std::move(stop)});
        term_->Wake();
    }
    /// The messages waiting, but those of work that was superseded since.
    std::vector<Msg> Take() {
        std::vector<Posted> posted;
        {
            std::lock_guard lock(mu_);
            posted = std::exchange(messages_, {});
        }
        std::vector<Msg> out;
        for (Posted& p : posted)
            if (!p.stop.stop_requested()) out.push_back(std::move(p.msg));
        return out;
    }
    void Close() {
        std::lock_guard lock(mu_);
        term_ = nullptr;
        messages_.clear();
    }

private:
    struct Posted {
        Msg msg;
        std::stop_token stop;
    };
    std::mutex mu_;
    const Terminal* term_;
    std::vector<Posted> messages_;
};

// How long the workers get, once asked to stop, before the process ends
// without them.
constexpr std::chrono::milliseconds kStopWait{500};

// A worker that did not stop in time still runs code of the libraries under
// it; destructors of static objects and the libraries' exit handlers must
// not run beneath it. The process ends here, its output written.
[[noreturn]] void endWithWorkersRunning(const std::expected<void, std::string>& result, const RunOptions& options) {
    if (options.beforeExit) options.beforeExit();
    std::fflush(nullptr);
    std::quick_exit(result ? 0 : 1);
}

// An answer addressed to a screen that no longer exists.
bool stale(const Msg& msg) {
    const auto* reply = msg.As<ReplyMsg>();
    return reply != nullptr && reply->to.expired();
}

class Loop {
public:
    Loop(const ModelRef& model, Terminal& term, Inbox& inbox, Workers& workers)
        : model_(model), term_(term), inbox_(inbox), workers_(workers) {}
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    void run() {
        queue_.push_back(term_.Size());
        handle(model_.init());
        while (!quit_) {
            bool changed = false;
            while (!queue_.empty() && !quit_) {
                Msg msg = std::move(queue_.front());
                queue_.pop_front();
                if (msg.Is<QuitMsg>()) {
                    quit_ = true;
                    break;
                }
                handle(model_.update(msg));
                changed = true;
            }
            if (quit_) break;
            if (changed || first_) term_.Draw(model_.view());
            first_ = false;
            term_.Wait(untilNextTimer());
            if (term_.Closed()) break;  // a hung-up terminal ends the run as quit does
            if (auto size = term_.TakeResize()) queue_.push_back(*size);
            for (Msg& input : term_.ReadInput()) queue_.push_back(std::move(input));
            for (Msg& msg : inbox_.Take())
                if (!stale(msg)) queue_.push_back(std::move(msg));
            workers_.Reap();
            fireDueTimers();
        }
    }

private:
    // Quit ends the loop; Send's messages go to the front of the queue in
    // order, so they come right after the update that asked for them.
    void handle(const Cmd& cmd) {
        Immediate now = RunImmediate(cmd);
        if (now.quit) quit_ = true;
        queue_.insert(queue_.begin(), now.messages.begin(), now.messages.end());
        for (Cmd& tick : now.ticks) timers_.push_back({Clock::now() + tick.delay(), std::move(tick)});
        for (const Cmd& work : now.works) workers_.Start(work);
    }

    std::optional<std::chrono::milliseconds> untilNextTimer() const {
        if (!queue_.empty()) return std::chrono::milliseconds(0);
        if (timers_.empty()) return std::nullopt;
        auto next = std::min_element(timers_.begin(), timers_.end(),
                                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(next->due - Clock::now());
        return std::max(wait, std::chrono::milliseconds(0));
    }

    void fireDueTimers() {
        auto now = Clock::now();
        std::vector<Timer> due;
        for (auto it = timers_.begin(); it != timers_.end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = timers_.erase(it);
            } else {
                ++it;
            }
        }
        std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
        for (const Timer& t : due) queue_.push_back(t.tick.make());
    }

    const ModelRef& model_;
    Terminal& term_;
    Inbox& inbox_;
    Workers& workers_;
    std::deque<Msg> queue_;
    std::vector<Timer> timers_;
    bool quit_ = false;
    bool first_ = true;
};

}  // namespace

std::expected<void, std::string> RunModel(const ModelRef& model, RunOptions options) {
    auto term = Terminal::Open(options.terminal);
    if (!term) return std::unexpected(term.error());
    auto inbox = std::make_shared<Inbox>(**term);
    Workers workers([inbox](Msg msg, std::stop_token stop) { inbox->Post(std::move(msg), std::move(stop)); });
    std::expected<void, std::string> result;
    try {
        Loop(model, **term, *inbox, workers).run();
    } catch (const std::exception& e) {
        result = std::unexpected(std::string(e.what()));
    } catch (...) {
        result = std::unexpected(std::string("unknown failure"));
    }
    inbox->Close();
    term->reset();  // the terminal is given back before anything else
    if (!workers.StopAll(kStopWait)) endWithWorkersRunning(result, options);
    return result;
}

}  // namespace tui
