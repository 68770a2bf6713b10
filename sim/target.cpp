/*
 * Turns a raw request target into decoded path segments and query pairs. parseTarget cuts at the
 * first "?", splits the path at "/" and the query at "&", and only then decodes each piece, so an
 * escaped separator stays inside its piece. A malformed escape in any piece fails the whole parse.
 */
#include "target.h"

namespace sim {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <class F>
void splitEach(std::string_view s, char sep, F f) {
    // Calls f at least once: an empty s gives one empty piece, and a trailing separator gives an
    // empty last one.
    while (true) {
        auto at = s.find(sep);
        f(s.substr(0, at));
        if (at == std::string_view::npos) return;
        s.remove_prefix(at + 1);
    }
}

}  // namespace

std::optional<std::string> Target::param(std::string_view name) const {
    for (const auto& [k, v] : query) {
        if (k == name) return v;
    }
    return std::nullopt;
}

std::expected<std::string, std::string> percentDecode(std::string_view s, bool plusIsBlank) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // Both digits must lie inside s: in "a%2" the "%" is at 1 and 3 < 3 fails, so it is
            // refused. "%2F" gives 2 * 16 + 15 = 47, a "/".
            int hi = i + 2 < s.size() ? hexValue(s[i + 1]) : -1;
            int lo = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
            if (hi < 0 || lo < 0) return std::unexpected("malformed percent escape in " + std::string(s));
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::expected<Target, std::string> parseTarget(std::string_view raw) {
    if (raw.empty() || raw.front() != '/') return std::unexpected("target must start with /");
    Target t;
    auto q = raw.find('?');
    std::string_view path = raw.substr(0, q);
    t.path = std::string(path);
    std::string error;
    // Skipping the leading "/" avoids an empty first segment; "/" alone still yields one empty
    // segment.
    splitEach(path.substr(1), '/', [&](std::string_view seg) {
        auto d = percentDecode(seg, false);
        if (!d) {
            // The callback cannot stop the split, so the error is kept until both splits are done;
            // a later one replaces it.
            error = d.error();
            return;
        }
        t.segments.push_back(std::move(*d));
    });
    if (q != std::string_view::npos) {
        splitEach(raw.substr(q + 1), '&', [&](std::string_view pair) {
            if (pair.empty()) return;
            auto eq = pair.find('=');
            auto k = percentDecode(pair.substr(0, eq), true);
            auto v = percentDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
            if (!k || !v) {
                error = !k ? k.error() : v.error();
                return;
            }
            t.query.emplace_back(std::move(*k), std::move(*v));
        });
    }
    if (!error.empty()) return std::unexpected(error);
    return t;
}

}  // namespace sim
