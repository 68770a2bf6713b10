#include "tui/program.h"

#include <algorithm>
#include <deque>
#include <exception>

#include "tui/terminal.h"

namespace tui {
namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    Clock::time_point due;
    Cmd tick;
};

class Loop {
public:
    Loop(const ModelRef& model, Terminal& term) : model_(model), term_(term) {}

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
            if (auto size = term_.TakeResize()) queue_.push_back(*size);
            for (KeyMsg& key : term_.ReadKeys()) queue_.push_back(std::move(key));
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
    std::deque<Msg> queue_;
    std::vector<Timer> timers_;
    bool quit_ = false;
    bool first_ = true;
};

}  // namespace

std::expected<void, std::string> RunModel(const ModelRef& model) {
    auto term = Terminal::Open();
    if (!term) return std::unexpected(term.error());
    try {
        Loop(model, **term).run();
    } catch (const std::exception& e) {
        term->reset();  // give the terminal back before reporting
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        term->reset();
        return std::unexpected(std::string("unknown failure"));
    }
    return {};
}

}  // namespace tui
