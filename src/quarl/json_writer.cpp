#include "quarl/json_writer.h"

#include <array>
#include <charconv>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "quarl/codec.h"
#include "quarl/codec_text.h"
#include "quarl/codec_time.h"

namespace quarl {
namespace {

/// Bytes that cannot be copied as they are: controls, quote, backslash, the
/// HTML-sensitive three, and every non-ASCII byte (checked as UTF-8).
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    for (int c = 0x80; c < 0x100; ++c) t[c] = true;
    for (unsigned char c : {'"', '\\', '<', '>', '&'}) t[c] = true;
    return t;
}();

/// True when none of the eight bytes at `p` is special: no control, quote,
/// backslash, '<', '>', '&' or non-ASCII byte. The tests may report a plain
/// word as special, never the other way round.
bool plainWord(const char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kTops = 0x8080808080808080ULL;
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    auto hasByte = [&](unsigned char c) {
        const std::uint64_t y = x ^ (kOnes * c);
        return ((y - kOnes) & ~y & kTops) != 0;
    };
    const bool below = ((x - kOnes * 0x20) & ~x & kTops) != 0;  // a byte under 0x20
    return (x & kTops) == 0 && !below && !hasByte('"') && !hasByte('\\') && !hasByte('<') && !hasByte('>') &&
           !hasByte('&');
}

void appendEscape(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: {
        const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out.append(u, sizeof u);
    }
    }
}

class JsonWriter {
public:
    explicit JsonWriter(JsonStyle style)
        : indent_(style == JsonStyle::Tabs ? "\t" : style == JsonStyle::FourSpaces ? "    " : "") {}

    Status value(schema::Type type, const void* v, std::string_view key) {
        switch (type.kind) {
        case schema::Kind::Text: appendJsonString(out_, *static_cast<const std::string*>(v)); return {};
        case schema::Kind::Integer: integer(*static_cast<const std::int64_t*>(v)); return {};
        case schema::Kind::Boolean: out_ += *static_cast<const bool*>(v) ? "true" : "false"; return {};
        case schema::Kind::Duration: integer(static_cast<const Duration*>(v)->ns); return {};
        case schema::Kind::Time: return time(*static_cast<const Time*>(v), key);
        case schema::Kind::Record: return record(*type.record, v);
        case schema::Kind::TextList: textList(*static_cast<const List<std::string>*>(v)); return {};
        case schema::Kind::RecordList: return recordList(*type.list, v, key);
        }
        return {};
    }

    std::string take() { return std::move(out_); }

    /// Hands the text written so far to `sink` whenever a list element
    /// leaves more than kFlushBytes of it, so long lists never sit whole in memory.
    void streamTo(const std::function<void(std::string_view)>* sink) { sink_ = sink; }

    static constexpr std::size_t kFlushBytes = 64 * 1024;

private:
    void newline() {
        if (indent_.empty()) return;
        // A line end and the indentation in one append while it fits the
        // prepared run of spaces or tabs; deeper levels add the rest.
        static constexpr std::string_view kSpaces = "\n                                                                ";
        static constexpr std::string_view kTabs = "\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        const std::string_view run = indent_ == "\t" ? kTabs : kSpaces;
        const std::size_t wanted = 1 + static_cast<std::size_t>(depth_) * indent_.size();
        const std::size_t first = std::min(wanted, run.size());
        out_.append(run.data(), first);
        for (std::size_t n = first; n < wanted; n += indent_.size()) out_ += indent_;
    }

    void integer(std::int64_t n) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, n);
        out_.append(buf, r.ptr);
    }

    Status time(const Time& t, std::string_view key) {
        out_ += '"';
        if (auto s = appendRfc3339(out_, t); !s) return fail(Error(keyed(key) + s.error().text()));
        out_ += '"';
        return {};
    }

    static std::string keyed(std::string_view key) { return key.empty() ? "" : quoted(key) + ": "; }

    /// Lists, texts, integers and booleans are left out when empty; records
    /// and times never are.
    static bool omitted(const schema::Field& f, const void* v) {
        if (f.omit != schema::Omit::IfEmpty) return false;
        if (f.type.kind == schema::Kind::Record || f.type.kind == schema::Kind::Time) return false;
        return schema::isEmpty(f.type, v);
    }

    Status record(const schema::Record& r, const void* v) {
        out_ += '{';
        ++depth_;
        bool first = true;
        for (const schema::Field& f : r.fields) {
            const void* m = f.at(v);
            if (omitted(f, m)) continue;
            if (!first) out_ += ',';
            first = false;
            newline();
            if (f.plainKey) {
                out_ += '"';
                out_ += f.key;
                out_ += indent_.empty() ? "\":" : "\": ";
            } else {
                appendJsonString(out_, f.key);
                out_ += indent_.empty() ? ":" : ": ";
            }
            if (auto s = value(f.type, m, f.key); !s) return s;
        }
        --depth_;
        if (!first) newline();
        out_ += '}';
        return {};
    }

    void textList(const List<std::string>& list) {
        if (!list) {
            out_ += "null";
            return;
        }
        out_ += '[';
        ++depth_;
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (i > 0) out_ += ',';
            newline();
            appendJsonString(out_, (*list)[i]);
        }
        --depth_;
        if (!list->empty()) newline();
        out_ += ']';
    }

    Status recordList(const schema::ListOps& ops, const void* v, std::string_view key) {
        if (!ops.isSet(v)) {
            out_ += "null";
            return {};
        }
        const std::size_t n = ops.size(v);
        out_ += '[';
        ++depth_;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) out_ += ',';
            newline();
            if (auto s = value({schema::Kind::Record, ops.element}, ops.at(v, i), key); !s) return s;
            if (sink_ && out_.size() >= kFlushBytes) {
                (*sink_)(out_);
                out_.clear();
            }
        }
        --depth_;
        if (n > 0) newline();
        out_ += ']';
        return {};
    }

    std::string out_;
    std::string_view indent_;
    int depth_ = 0;
    const std::function<void(std::string_view)>* sink_ = nullptr;
};

/// Whether writing a value of this type can fail: only a time can (its year
/// may lie outside what RFC 3339 spells). Record tables nest only a few levels.
bool canFail(schema::Type type, int depth = 0) {
    if (depth > 32) return true;
    switch (type.kind) {
    case schema::Kind::Time: return true;
    case schema::Kind::Record:
        for (const schema::Field& f : type.record->fields)
            if (canFail(f.type, depth + 1)) return true;
        return false;
    case schema::Kind::RecordList: return canFail({schema::Kind::Record, type.list->element}, depth + 1);
    default: return false;
    }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text, bool escapeHtml) {
    // Most texts need no escape: eight bytes at a time, then the rest one
    // by one, and when all of them are plain, one write with the quotes.
    std::size_t i = 0;
    while (i + 8 <= text.size() && plainWord(text.data() + i)) i += 8;
    while (i < text.size() && !kSpecial[static_cast<unsigned char>(text[i])]) ++i;
    if (i == text.size()) {
        const std::size_t at = out.size();
        out.append(text.size() + 2, '"');
        std::memcpy(out.data() + at + 1, text.data(), text.size());
        return;
    }
    out += '"';
    std::size_t run = 0;
    auto flush = [&] { out.append(text.data() + run, i - run); };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!kSpecial[c] || (!escapeHtml && (c == '<' || c == '>' || c == '&'))) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t n = utf8Length(text, i);
            const bool lineSeparator = n == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                                       (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8;
            if (n > 0 && !lineSeparator) {
                i += n;
                continue;
            }
            flush();
            if (lineSeparator) {
                out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                i += 3;
            } else {
                out += "\\ufffd";
                ++i;
            }
            run = i;
            continue;
        }
        flush();
        appendEscape(out, c);
        run = ++i;
    }
    flush();
    out += '"';
}

std::string quoted(std::string_view text) {
    std::string out;
    appendJsonString(out, text, false);
    return out;
}

namespace codec {

Result<std::string> writeJson(schema::Type type, const void* value, JsonStyle style) {
    JsonWriter w(style);
    if (auto s = w.value(type, value, ""); !s) return fail(s.error());
    return w.take();
}

Status writeJsonTo(schema::Type type, const void* value, JsonStyle style,
                   const std::function<void(std::string_view)>& sink) {
    JsonWriter w(style);
    // A value that may fail is written whole first, so that a failure emits nothing.
    if (!canFail(type)) w.streamTo(&sink);
    if (auto s = w.value(type, value, ""); !s) return s;
    sink(w.take());
    return {};
}

}  // namespace codec
}  // namespace quarl
