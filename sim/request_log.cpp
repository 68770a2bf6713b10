/*
 * Appends requests to a bounded in-memory list and, when a sink is set, to a log stream, and
 * renders the list as JSON; one mutex covers all of it, so a rendering never sees a half-made
 * change.
 */
#include "request_log.h"

#include <fmt/format.h>

#include "json.h"

namespace sim {

void RequestLog::record(LoggedRequest r) {
    std::lock_guard lock(mu_);
    if (sink_) {
        fmt::print(sink_, "{} {} {}\n", r.method, r.target, r.body.size());
        std::fflush(sink_);
    }
    // At 100000 entries the oldest 10000 go in one batch, leaving 90001 after the append, so the
    // vector's costly shift is not repeated for each request.
    if (entries_.size() >= maxEntries) entries_.erase(entries_.begin(), entries_.begin() + maxEntries / 10);
    entries_.push_back(std::move(r));
}

void RequestLog::clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
}

std::string RequestLog::json() const {
    std::lock_guard lock(mu_);
    std::string out = "[";
    for (const auto& e : entries_) {
        if (out.size() > 1) out += ',';
        out += "{\"method\":" + json::quote(e.method) + ",\"target\":" + json::quote(e.target) + ",\"headers\":[";
        for (std::size_t i = 0; i < e.headers.size(); ++i) {
            if (i) out += ',';
            out += "[" + json::quote(e.headers[i].first) + "," + json::quote(e.headers[i].second) + "]";
        }
        out += "],\"body\":" + json::quote(e.body) + "}";
    }
    return out + "]";
}

}  // namespace sim
