#include "ui/held_trace.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace ui {
namespace {

// The trace lines of the workers: each write is one whole line, taken under
// the lock and either held (bounded, newest kept) or passed to `target`.
class LockedTrace : private std::streambuf, public std::ostream {
public:
    LockedTrace(std::ostream& target, bool hold)
        : std::ostream(static_cast<std::streambuf*>(this)), target_(target), hold_(hold) {}

    /// Ends the trace and writes what was held, under a heading that says
    /// where it comes from. Later lines are dropped: a request still running
    /// when the UI has ended has nowhere to show.
    void Release() {
        std::lock_guard lock(mu_);
        if (released_) return;
        released_ = true;
        if (held_.empty()) return;
        fmt::print(target_, "vesk: the request trace, held while the screen was up:\n");
        if (dropped_ > 0)
            fmt::print(target_, "vesk: ({} older trace lines were dropped; the last {} MiB are kept)\n", dropped_,
                       kHeldTraceBytes >> 20);
        target_ << std::exchange(held_, {});
        target_.flush();
    }

private:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mu_);
        if (released_) return n;
        if (!hold_) {
            target_.write(s, n);
            return n;
        }
        held_.append(s, static_cast<std::size_t>(n));
        if (held_.size() > kHeldTraceBytes) dropOldest();
        return n;
    }

    std::streambuf::int_type overflow(std::streambuf::int_type ch) override {
        if (std::streambuf::traits_type::eq_int_type(ch, std::streambuf::traits_type::eof())) return std::streambuf::traits_type::not_eof(ch);
        const char c = std::streambuf::traits_type::to_char_type(ch);
        xsputn(&c, 1);
        return ch;
    }

    int sync() override {
        std::lock_guard lock(mu_);
        if (!hold_ && !released_) target_.flush();
        return 0;
    }

    // Cuts whole lines from the front down to three quarters of the limit,
    // so that the cut is seldom made.
    void dropOldest() {
        const std::size_t excess = held_.size() - kHeldTraceBytes / 4 * 3;
        std::size_t cut = held_.find('\n', excess - 1);
        cut = cut == std::string::npos ? held_.size() : cut + 1;
        dropped_ += static_cast<std::size_t>(std::count(held_.begin(), held_.begin() + static_cast<long>(cut), '\n'));
        held_.erase(0, cut);
    }

    std::ostream& target_;
    const bool hold_;
    std::mutex mu_;
    std::string held_;
    std::size_t dropped_ = 0;
    bool released_ = false;
};

// The backend with every request traced into `trace`. The calls own the
// trace, so that a worker still running after the UI ended writes into it safely.
BackendPtr tracedInto(BackendPtr inner, std::shared_ptr<LockedTrace> trace) {
    auto traced = [trace](const quarl::Server& s) {
        quarl::Server copy = s;
        copy.Trace = trace.get();
        return copy;
    };
    auto b = std::make_shared<Backend>();
    b->GetNodes = [inner, traced](const quarl::Server& s) { return inner->GetNodes(traced(s)); };
    b->GetResource = [inner, traced](const quarl::Server& s, const std::string& type, const std::string& name) {
        return inner->GetResource(traced(s), type, name);
    };
    b->NewNode = [inner, traced](const quarl::Server& s, const quarl::NewVM& vm) { return inner->NewNode(traced(s), vm); };
    b->RemoveNode = [inner, traced](const quarl::Server& s, const std::string& name) {
        return inner->RemoveNode(traced(s), name);
    };
    b->GetDetailedNodeInfo = [inner, traced](const quarl::Server& s, const std::string& name) {
        return inner->GetDetailedNodeInfo(traced(s), name);
    };
    return b;
}

}  // namespace

HeldTracing HoldTrace(const quarl::Server& server, BackendPtr backend, bool sharesScreen) {
    if (server.Trace == nullptr) return {server, std::move(backend), [] {}};
    auto trace = std::make_shared<LockedTrace>(*server.Trace, sharesScreen);
    quarl::Server untraced = server;
    untraced.Trace = nullptr;
    return {untraced, tracedInto(std::move(backend), trace), [trace] { trace->Release(); }};
}

}  // namespace ui
