#include "ui/held_trace.h"

#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace ui {
namespace {

// Trace lines written while the screen is up: kept here, from any thread,
// and printed once the terminal is back, so that they never draw over it.
class HeldTrace : private std::streambuf, public std::ostream {
public:
    HeldTrace() : std::ostream(static_cast<std::streambuf*>(this)) {}

    /// What was held, once; later lines are dropped (a request still running
    /// when the UI has ended has nowhere to show).
    std::string Release() {
        std::lock_guard lock(mu_);
        released_ = true;
        return std::exchange(text_, {});
    }

private:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mu_);
        if (!released_) text_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    std::streambuf::int_type overflow(std::streambuf::int_type ch) override {
        if (std::streambuf::traits_type::eq_int_type(ch, std::streambuf::traits_type::eof())) return std::streambuf::traits_type::not_eof(ch);
        char c = std::streambuf::traits_type::to_char_type(ch);
        xsputn(&c, 1);
        return ch;
    }

    std::mutex mu_;
    std::string text_;
    bool released_ = false;
};

// The backend with every request traced into `held`. The calls own the held
// trace, so that a worker still running after the UI ended writes into it safely.
BackendPtr tracedInto(BackendPtr inner, std::shared_ptr<HeldTrace> held) {
    auto traced = [held](const quarl::Server& s) {
        quarl::Server copy = s;
        copy.Trace = held.get();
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

HeldTracing HoldTrace(const quarl::Server& server, BackendPtr backend) {
    if (server.Trace == nullptr) return {server, std::move(backend), [] {}};
    auto held = std::make_shared<HeldTrace>();
    quarl::Server untraced = server;
    untraced.Trace = nullptr;
    std::ostream* out = server.Trace;
    return {untraced, tracedInto(std::move(backend), held), [held, out] {
                *out << held->Release();
                out->flush();
            }};
}

}  // namespace ui
