/*
 * Reads fault descriptions from JSON and picks the one that applies to a request. parseFault
 * checks a description and stops at the first bad member; add stores the result, and take turns
 * the newest matching fault into a FaultAction. The action is a copy, so it can be carried out
 * after the lock is gone. add, clear and take share the list under one mutex, since take also
 * changes it by using up statuses.
 */
#include "faults.h"

#include <algorithm>

#include "json.h"

namespace sim {
namespace {

bool matches(const Fault& f, std::string_view method, std::string_view path) {
    if (f.method != "*" && f.method != method) return false;
    // "/v1/env*" matches "/v1/env/prod" but also "/v1/envs", as the prefix need not end at a
    // slash. A lone "*" matches every path.
    if (!f.path.empty() && f.path.back() == '*') {
        return path.starts_with(std::string_view(f.path).substr(0, f.path.size() - 1));
    }
    return f.path == path;
}

std::expected<std::string, std::string> fromHex(std::string_view hex) {
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0) return std::unexpected("odd number of hexadecimal digits");
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::unexpected("not a hexadecimal digit");
        // "4a" gives 4 * 16 + 10 = 74.
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

}  // namespace

std::expected<Fault, std::string> parseFault(std::string_view text) {
    auto m = json::members(text);
    if (!m) return std::unexpected(m.error());
    Fault f;
    for (const auto& [key, raw] : *m) {
        // Puts the member's name in front of the reason, so the message shows which one was
        // refused.
        auto bad = [&](const std::string& why) { return std::unexpected(key + ": " + why); };
        if (key == "method" || key == "path" || key == "body" || key == "content_type") {
            auto v = json::asText(raw);
            if (!v) return bad(v.error());
            if (key == "method") f.method = *v;
            if (key == "path") f.path = *v;
            if (key == "body") {
                f.body = *v;
                // Recorded apart from the text, so that an empty body still counts as an answer.
                f.hasBody = true;
            }
            if (key == "content_type") f.contentType = *v;
        } else if (key == "body_hex") {
            auto v = json::asText(raw);
            if (!v) return bad(v.error());
            auto bytes = fromHex(*v);
            if (!bytes) return bad(bytes.error());
            f.body = std::move(*bytes);
            f.hasBody = true;
        } else if (key == "status" || key == "delay_ms" || key == "cut_after" || key == "stall_after" ||
                   key == "chunk_delay_ms") {
            auto v = json::asInt(raw);
            if (!v) return bad(v.error());
            if (key == "status") {
                if (*v < 100 || *v > 999) return bad("not an HTTP status");
                f.status = static_cast<int>(*v);
            }
            // Out-of-range delays are pulled into range, not refused: -5 becomes 0, and anything
            // above a day becomes a day.
            if (key == "delay_ms") f.delayMs = std::clamp<std::int64_t>(*v, 0, 24LL * 3600 * 1000);
            if (key == "cut_after") f.cutAfter = *v;
            if (key == "stall_after") f.stallAfter = *v;
            if (key == "chunk_delay_ms") f.chunkDelayMs = std::clamp<std::int64_t>(*v, 0, 60 * 1000);
        } else if (key == "statuses") {
            auto items = json::elements(raw);
            if (!items) return bad(items.error());
            for (const auto& item : *items) {
                auto v = json::asInt(item);
                if (!v || *v < 100 || *v > 999) return bad("must hold HTTP statuses");
                f.statuses.push_back(static_cast<int>(*v));
            }
        } else if (key == "close" || key == "reset") {
            auto v = json::asBool(raw);
            if (!v) return bad(v.error());
            (key == "close" ? f.close : f.reset) = *v;
        } else {
            return bad("unknown key");
        }
    }
    if (f.path.empty()) return std::unexpected("path is required");
    return f;
}

void Faults::add(Fault f) {
    std::lock_guard lock(mu_);
    // Removing and appending moves a replaced fault to the end, where it takes precedence again.
    // Methods are compared as text, so "*" and "GET" on one path stay separate faults.
    std::erase_if(faults_, [&](const Fault& old) { return old.method == f.method && old.path == f.path; });
    faults_.push_back(std::move(f));
}

void Faults::clear() {
    std::lock_guard lock(mu_);
    faults_.clear();
}

std::optional<FaultAction> Faults::take(std::string_view method, std::string_view path) {
    std::lock_guard lock(mu_);
    auto it = std::find_if(faults_.rbegin(), faults_.rend(), [&](const Fault& f) { return matches(f, method, path); });
    if (it == faults_.rend()) return std::nullopt;
    // A reference, because the erase below has to change the stored fault.
    Fault& f = *it;
    // Filled by position, so the order must follow the declaration of FaultAction.
    FaultAction a{std::nullopt, f.body,  f.contentType, f.delayMs,    f.cutAfter,
                  f.close,      f.reset, f.stallAfter,  f.chunkDelayMs};
    // A sequence goes before a single status: 503, 200 answers 503 once and then 200 for good,
    // because the last entry is not erased.
    if (!f.statuses.empty()) {
        a.status = f.statuses.front();
        if (f.statuses.size() > 1) f.statuses.erase(f.statuses.begin());
    } else if (f.answers()) {
        // A body without a status is sent as 200. If the fault does not answer at all, the status
        // stays empty.
        a.status = f.status.value_or(200);
    }
    return a;
}

}  // namespace sim
