#include "quarl/json_writer.h"

#include <array>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "quarl/codec.h"
#include "quarl/codec_text.h"
#include "quarl/codec_time.h"
#include "visible/visible_text.h"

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

/// True when none of the n bytes at `p` is special.
bool plainBytes(const char* p, std::size_t n) {
    return std::none_of(p, p + n, [](char c) { return kSpecial[static_cast<unsigned char>(c)]; });
}

/// Text built at a cursor: room is made once for a piece, then its bytes
/// are copied in without a check per append. The string's size is the room
/// made so far; the bytes past the cursor are not yet written.
class TextBuffer {
public:
    explicit TextBuffer(std::string&& start = {}) : buf_(std::move(start)), len_(buf_.size()) {}

    /// At least n writable bytes at the cursor; advance() then takes those written.
    char* room(std::size_t n) {
        if (buf_.size() - len_ < n) grow(n);
        return buf_.data() + len_;
    }
    void advance(std::size_t n) { len_ += n; }

    void put(char c) {
        *room(1) = c;
        ++len_;
    }
    void put(std::string_view s) {
        std::memcpy(room(s.size()), s.data(), s.size());
        len_ += s.size();
    }

    std::size_t size() const { return len_; }
    std::string_view view() const { return {buf_.data(), len_}; }
    void clear() { len_ = 0; }
    std::string take() {
        buf_.resize(len_);
        len_ = 0;
        return std::move(buf_);
    }

private:
    void grow(std::size_t n) {
        const std::size_t wanted = std::max({len_ + n, buf_.size() * 2, std::size_t{256}});
        // The new bytes are not cleared: each is written before it counts.
        buf_.resize_and_overwrite(wanted, [](char*, std::size_t size) { return size; });
    }

    std::string buf_;
    std::size_t len_;
};

void appendEscape(TextBuffer& out, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    switch (c) {
    case '"': out.put("\\\""); return;
    case '\\': out.put("\\\\"); return;
    case '\n': out.put("\\n"); return;
    case '\r': out.put("\\r"); return;
    case '\t': out.put("\\t"); return;
    case '\b': out.put("\\b"); return;
    case '\f': out.put("\\f"); return;
    default: {
        const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out.put(std::string_view(u, sizeof u));
    }
    }
}

/// "\\u" and the four hex digits of `c`, a character of the Basic Multilingual Plane.
void appendCodeEscape(TextBuffer& out, char32_t c) {
    static constexpr char hex[] = "0123456789abcdef";
    const char u[] = {'\\', 'u', hex[(c >> 12) & 15], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15]};
    out.put(std::string_view(u, sizeof u));
}

void writeString(TextBuffer& out, std::string_view text, bool escapeHtml = true);

class JsonWriter {
public:
    explicit JsonWriter(JsonStyle style)
        : indent_(style == JsonStyle::Tabs ? "\t" : style == JsonStyle::FourSpaces ? "    " : "") {}

    Status value(schema::Type type, const void* v, std::string_view key) {
        switch (type.kind) {
        case schema::Kind::Text: writeString(out_, *static_cast<const std::string*>(v)); return {};
        case schema::Kind::Integer: integer(*static_cast<const std::int64_t*>(v)); return {};
        case schema::Kind::Boolean: out_.put(*static_cast<const bool*>(v) ? "true" : "false"); return {};
        case schema::Kind::Duration: integer(static_cast<const Duration*>(v)->ns); return {};
        case schema::Kind::Time: return time(*static_cast<const Time*>(v), key);
        case schema::Kind::Record: return record(*type.record, v);
        case schema::Kind::TextList: textList(*static_cast<const List<std::string>*>(v)); return {};
        case schema::Kind::RecordList: return recordList(*type.list, v);
        }
        return {};
    }

    std::string take() { return out_.take(); }

    /// Hands the text written so far to `sink` whenever a list element
    /// leaves more than kFlushBytes of it, so long lists never sit whole in memory.
    void streamTo(const std::function<void(std::string_view)>* sink) { sink_ = sink; }

    static constexpr std::size_t kFlushBytes = 64 * 1024;

private:
    /// The comma before an element or field that is not the first, then the
    /// line end and indentation, in one piece.
    void separator(bool first) { out_.put(std::string_view(breakAt(depth_)).substr(first ? 1 : 0)); }

    /// The line end and indentation before a closing bracket.
    void newline() { separator(true); }

    /// A comma, then the line end and indentation of `depth` levels: made
    /// once per depth.
    const std::string& breakAt(int depth) {
        const auto level = static_cast<std::size_t>(depth);
        while (breaks_.size() <= level) {
            std::string line = indent_.empty() ? "," : ",\n";
            for (std::size_t i = 0; i < breaks_.size(); ++i) line += indent_;
            breaks_.push_back(std::move(line));
        }
        return breaks_[level];
    }

    /// The text around the fields of one record type at one depth, made
    /// once: before each field its separator and its key with the colon;
    /// after the last field, the line end before the closing brace.
    struct Layout {
        const schema::Record* record;
        int depth;
        std::vector<std::string> before;
        std::string close;
    };

    const Layout& layout(const schema::Record& r, int depth) {
        if (last_ != nullptr && last_->record == &r && last_->depth == depth) return *last_;
        for (const Layout& l : layouts_) {
            if (l.record == &r && l.depth == depth) {
                last_ = &l;
                return l;
            }
        }
        Layout& l = layouts_.emplace_back(Layout{&r, depth, {}, breakAt(depth - 1).substr(1)});
        for (const schema::Field& f : r.fields) {
            TextBuffer key;
            writeString(key, f.key);
            key.put(indent_.empty() ? ":" : ": ");
            l.before.push_back(breakAt(depth) + key.take());
        }
        last_ = &l;
        return l;
    }

    void integer(std::int64_t n) {
        char* p = out_.room(24);
        out_.advance(static_cast<std::size_t>(std::to_chars(p, p + 24, n).ptr - p));
    }

    Status time(const Time& t, std::string_view key) {
        // Times are spelled into a string, kept for the next one.
        spelled_.clear();
        if (auto s = appendRfc3339(spelled_, t); !s) return fail(Error(keyed(key) + s.error().text()));
        out_.put('"');
        out_.put(spelled_);
        out_.put('"');
        return {};
    }

    Status record(const schema::Record& r, const void* v) {
        const Layout& l = layout(r, depth_ + 1);
        out_.put('{');
        ++depth_;
        bool first = true;
        for (std::size_t i = 0; i < r.fields.size(); ++i) {
            const schema::Field& f = r.fields[i];
            const void* m = f.at(v);
            if (schema::omittedFromJson(f, m)) continue;
            out_.put(std::string_view(l.before[i]).substr(first ? 1 : 0));
            first = false;
            if (f.type.kind == schema::Kind::Text) writeString(out_, *static_cast<const std::string*>(m));
            else if (auto s = value(f.type, m, f.key); !s) return s;
        }
        --depth_;
        if (!first) out_.put(l.close);
        out_.put('}');
        return {};
    }

    void textList(const List<std::string>& list) {
        if (!list) {
            out_.put("null");
            return;
        }
        out_.put('[');
        ++depth_;
        for (std::size_t i = 0; i < list->size(); ++i) {
            separator(i == 0);
            writeString(out_, (*list)[i]);
        }
        --depth_;
        if (!list->empty()) newline();
        out_.put(']');
    }

    Status recordList(const schema::ListOps& ops, const void* v) {
        if (!ops.isSet(v)) {
            out_.put("null");
            return {};
        }
        const std::size_t n = ops.size(v);
        out_.put('[');
        ++depth_;
        for (std::size_t i = 0; i < n; ++i) {
            separator(i == 0);
            if (auto s = record(*ops.element, ops.at(v, i)); !s) return s;
            if (sink_ && out_.size() >= kFlushBytes) {
                (*sink_)(out_.view());
                out_.clear();
            }
        }
        --depth_;
        if (n > 0) newline();
        out_.put(']');
        return {};
    }

    TextBuffer out_;
    std::string spelled_;
    std::vector<std::string> breaks_;  ///< breakAt, by depth
    std::deque<Layout> layouts_;       ///< layout; a deque keeps them in place as it grows
    const Layout* last_ = nullptr;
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

void writeString(TextBuffer& out, std::string_view text, bool escapeHtml) {
    // Most texts need no escape: copied at once between the quotes.
    const std::size_t size = text.size();
    if (plainBytes(text.data(), size)) {
        char* p = out.room(size + 2);
        p[0] = '"';
        std::memcpy(p + 1, text.data(), size);
        p[size + 1] = '"';
        out.advance(size + 2);
        return;
    }
    std::size_t i = 0;
    out.put('"');
    std::size_t run = 0;
    auto flush = [&] { out.put(text.substr(run, i - run)); };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!kSpecial[c] || (!escapeHtml && (c == '<' || c == '>' || c == '&'))) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // C1 controls, bidirectional and zero-width characters and the
            // line separators are written as escapes: the value is the same,
            // and a terminal showing the JSON shows them as what they are.
            const std::size_t n = utf8Length(text, i);
            if (n > 0 && !visible::isUnshownCharacter(utf8Decode(text, i, n))) {
                i += n;
                continue;
            }
            flush();
            if (n > 0) {
                appendCodeEscape(out, utf8Decode(text, i, n));
                i += n;
            } else {
                out.put("\\ufffd");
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
    out.put('"');
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text, bool escapeHtml) {
    TextBuffer buffer(std::move(out));
    writeString(buffer, text, escapeHtml);
    out = buffer.take();
}

std::string quoted(std::string_view text) {
    std::string out;
    appendJsonString(out, text, false);
    return out;
}

std::string keyed(std::string_view key) { return key.empty() ? "" : quoted(key) + ": "; }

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
