/*
 * Splits an object or array one level deep into owned raw text, reads single scalars from such
 * text, and writes string literals. A nested value stays raw until it is passed in again:
 * members() on {"a":{"b":1}} yields a with {"b":1}, which a second call can split. Each reader
 * makes its own padded copy, because simdjson may read past the end of its input, and runs it
 * through a parser shared by the whole thread. Failures come back as messages in std::expected.
 */
#include "json.h"

#include <simdjson.h>

#include <fmt/format.h>

namespace sim::json {
namespace {

namespace od = simdjson::ondemand;

// Needed because a raw scalar token can run on to the next token: in {"a": 1 , "b": 2} the first
// value arrives as "1 " and is stored as "1".
std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string describe(simdjson::error_code e) { return std::string("invalid JSON: ") + simdjson::error_message(e); }

/// Raw text of any value; objects and arrays are consumed whole.
simdjson::error_code rawText(od::value v, std::string_view& out) {
    od::json_type type;
    if (auto e = v.type().get(type)) return e;
    if (type == od::json_type::object) {
        od::object o;
        if (auto e = v.get_object().get(o)) return e;
        return o.raw_json().get(out);
    }
    if (type == od::json_type::array) {
        od::array a;
        if (auto e = v.get_array().get(a)) return e;
        return a.raw_json().get(out);
    }
    // A scalar is taken as its token without being converted; asText, asInt or asBool does that
    // when the value is wanted.
    out = v.raw_json_token();
    return simdjson::SUCCESS;
}

/// Whether the document has been read to its end (only white space left).
bool atEnd(od::document& doc) {
    const char* where = nullptr;
    return doc.current_location().get(where) == simdjson::OUT_OF_BOUNDS;
}

// Reusing the parser keeps its buffers between calls. It serves one document at a time, so a
// caller must be done with its document, and have copied what it needs, before anything else on
// the thread parses.
od::parser& threadParser() {
    thread_local od::parser parser;
    return parser;
}

// `get` must copy its result into `value`, since the document and its padded text are gone once
// this returns.
template <class T, class Get>
std::expected<T, std::string> scalar(std::string_view raw, Get get) {
    simdjson::padded_string padded(raw);
    od::document doc;
    if (auto e = threadParser().iterate(padded).get(doc)) return std::unexpected(describe(e));
    T value{};
    if (auto e = get(doc, value)) return std::unexpected(describe(e));
    return value;
}

}  // namespace

std::expected<Members, std::string> members(std::string_view text) {
    simdjson::padded_string padded(text);
    od::document doc;
    if (auto e = threadParser().iterate(padded).get(doc)) return std::unexpected(describe(e));
    od::object obj;
    if (auto e = doc.get_object().get(obj)) return std::unexpected(describe(e));
    Members out;
    for (auto field : obj) {
        std::string_view key, raw;
        od::value value;
        if (auto e = field.unescaped_key().get(key)) return std::unexpected(describe(e));
        // Copied because the unescaped key is a view into the parser's own buffer.
        std::string k(key);
        if (auto e = field.value().get(value)) return std::unexpected(describe(e));
        if (auto e = rawText(value, raw)) return std::unexpected(describe(e));
        // Members keep their order, and duplicate keys are all kept.
        out.emplace_back(std::move(k), std::string(trimEnd(raw)));
    }
    // The reader goes only as far as the loop drives it, so text after the closing brace, as in
    // {"a":1} x, has to be looked for.
    if (!atEnd(doc)) return std::unexpected("invalid JSON: content after the object");
    return out;
}

std::expected<std::vector<std::string>, std::string> elements(std::string_view text) {
    simdjson::padded_string padded(text);
    od::document doc;
    if (auto e = threadParser().iterate(padded).get(doc)) return std::unexpected(describe(e));
    od::array arr;
    if (auto e = doc.get_array().get(arr)) return std::unexpected(describe(e));
    std::vector<std::string> out;
    for (auto element : arr) {
        od::value value;
        std::string_view raw;
        if (auto e = element.get(value)) return std::unexpected(describe(e));
        if (auto e = rawText(value, raw)) return std::unexpected(describe(e));
        out.emplace_back(trimEnd(raw));
    }
    if (!atEnd(doc)) return std::unexpected("invalid JSON: content after the array");
    return out;
}

std::expected<std::string, std::string> asText(std::string_view raw) {
    return scalar<std::string>(raw, [](od::document& d, std::string& out) {
        std::string_view v;
        auto e = d.get_string().get(v);
        if (!e) out = v;
        return e;
    });
}

// No coercion: 1.5, "5" in quotes and values outside 64 bits are errors.
std::expected<std::int64_t, std::string> asInt(std::string_view raw) {
    return scalar<std::int64_t>(raw, [](od::document& d, std::int64_t& out) { return d.get_int64().get(out); });
}

std::expected<bool, std::string> asBool(std::string_view raw) {
    return scalar<bool>(raw, [](od::document& d, bool& out) { return d.get_bool().get(out); });
}

// A linear search in which the first of duplicate keys wins: {"a":1,"a":2} gives 1.
const std::string* find(const Members& m, std::string_view key) {
    for (const auto& [k, v] : m) {
        if (k == key) return &v;
    }
    return nullptr;
}

namespace {

/// Length of the valid UTF-8 sequence starting at s[i], or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // Stray continuation bytes and the leads C0 and C1 have n == 0. The size test keeps the loop
    // below inside the text when a sequence is cut short.
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    unsigned char c1 = byte(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0;  // beyond U+10FFFF
    return n;
}

}  // namespace

std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            if (auto n = utf8Length(s, i)) {
                out.append(s.substr(i, n));
                i += n;
            } else {
                out += fmt::format("\\u{:04x}", c);
                ++i;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += fmt::format("\\u{:04x}", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string errorBody(std::string_view message) { return "{\"error\":" + quote(message) + "}"; }

}  // namespace sim::json
