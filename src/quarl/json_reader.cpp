// Decoding JSON into records with simdjson's on-demand parser. Keys match a
// field exactly first and then ignoring letter case; unknown keys are skipped
// (on-demand skipping counts brackets and never recurses); null leaves a
// field as it was. Descent follows the record types only, so its depth is
// bounded by the deepest record, whatever the input.

#include <simdjson.h>

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quarl/body_buffer.h"
#include "quarl/codec.h"
#include "quarl/codec_text.h"
#include "quarl/codec_time.h"
#include "quarl/json_decode.h"
#include "quarl/json_scan.h"
#include "quarl/json_writer.h"

namespace quarl::codec {
namespace {

namespace od = simdjson::ondemand;
using schema::Kind;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// Compares an input key with a field key ignoring letter case. The Kelvin
/// sign and the long s fold to "k" and "s" as Unicode's simple folding says.
bool equalFold(std::string_view input, std::string_view key) {
    std::size_t i = 0;
    for (char k : key) {
        if (i >= input.size()) return false;
        const char lk = lower(k);
        if (lk == 'k' && input.substr(i, 3) == "\u212A") {
            i += 3;
        } else if (lk == 's' && input.substr(i, 2) == "\u017F") {
            i += 2;
        } else if (lower(input[i]) == lk) {
            ++i;
        } else {
            return false;
        }
    }
    return i == input.size();
}

/// Whether the raw key text `raw` (after its opening quote) is exactly `key`
/// followed by the closing quote. Like the parser's own comparison it may
/// read key.size() + 1 bytes of `raw`, which the input's padding allows;
/// keys of up to sixteen bytes are compared as two overlapping words each
/// way, without a call.
bool spellsKey(const char* raw, std::string_view key) {
    const std::size_t n = key.size();
    if (raw[n] != '"') return false;
    const char* k = key.data();
    if (n >= 8 && n <= 16)
        return loadWord<std::uint64_t>(raw) == loadWord<std::uint64_t>(k) &&
               loadWord<std::uint64_t>(raw + n - 8) == loadWord<std::uint64_t>(k + n - 8);
    if (n >= 4 && n < 8)
        return loadWord<std::uint32_t>(raw) == loadWord<std::uint32_t>(k) &&
               loadWord<std::uint32_t>(raw + n - 4) == loadWord<std::uint32_t>(k + n - 4);
    return std::memcmp(raw, k, n) == 0;
}

/// The field whose key the raw key spells exactly, without unescaping it.
/// Table keys hold no quote or backslash, so raw bytes compare truly. Keys
/// mostly arrive in table order, so the search starts at `next`, the field
/// after the one matched last.
const schema::Field* exactField(const schema::Record& r, od::raw_json_string raw, std::size_t& next) {
    auto spells = [text = raw.raw()](const schema::Field& f) { return !f.key.empty() && spellsKey(text, f.key); };
    if (next < r.fields.size() && spells(r.fields[next])) return &r.fields[next++];
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
        if (spells(r.fields[i])) {
            next = i + 1;
            return &r.fields[i];
        }
    }
    return nullptr;
}

const schema::Field* match(const schema::Record& r, std::string_view key) {
    for (const schema::Field& f : r.fields)
        if (f.key == key) return &f;
    for (const schema::Field& f : r.fields)
        if (equalFold(key, f.key)) return &f;
    return nullptr;
}

std::string_view kindName(od::json_type t) {
    switch (t) {
    case od::json_type::array: return "an array";
    case od::json_type::object: return "an object";
    case od::json_type::number: return "a number";
    case od::json_type::string: return "a string";
    case od::json_type::boolean: return "a boolean";
    case od::json_type::null: return "null";
    }
    return "an unknown value";
}

std::string_view expectedName(Kind k) {
    switch (k) {
    case Kind::Text: return "a string";
    case Kind::Integer: return "an integer";
    case Kind::Boolean: return "a boolean";
    case Kind::Time: return "an RFC 3339 time string";
    case Kind::Duration: return "an integer number of nanoseconds";
    case Kind::Record: return "an object";
    case Kind::TextList:
    case Kind::RecordList: return "an array";
    }
    return "a value";
}

od::json_type expectedType(Kind k) {
    switch (k) {
    case Kind::Text:
    case Kind::Time: return od::json_type::string;
    case Kind::Integer:
    case Kind::Duration: return od::json_type::number;
    case Kind::Boolean: return od::json_type::boolean;
    case Kind::Record: return od::json_type::object;
    case Kind::TextList:
    case Kind::RecordList: return od::json_type::array;
    }
    return od::json_type::null;
}

std::string_view reason(simdjson::error_code e) {
    switch (e) {
    case simdjson::EMPTY:
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT: return "unexpected end of JSON input";
    case simdjson::TAPE_ERROR: return "malformed JSON: a comma, colon, key, brace or bracket is missing or out of place";
    case simdjson::UNCLOSED_STRING: return "unterminated string";
    case simdjson::UTF8_ERROR: return "invalid UTF-8";
    case simdjson::STRING_ERROR: return "invalid escape in string";
    case simdjson::UNESCAPED_CHARS: return "control character in string";
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR: return "invalid literal";
    case simdjson::NUMBER_ERROR: return "invalid number";
    case simdjson::DEPTH_ERROR: return "nesting too deep";
    default: return simdjson::error_message(e);
    }
}

/// A short, escaped excerpt of the input for error texts.
std::string excerpt(std::string_view token) {
    constexpr std::size_t limit = 40;
    std::string out = quoted(token.substr(0, limit));
    if (token.size() > limit) out.insert(out.size() - 1, "...");
    return out;
}

std::string trimToken(std::string_view t) {
    while (!t.empty() && isJsonSpace(t.back())) t.remove_suffix(1);
    return std::string(t);
}

bool digitsAt(std::string_view s, std::size_t& i) {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > start;
}

/// JSON number grammar; `integral` tells whether it has neither fraction nor exponent.
bool jsonNumber(std::string_view s, bool& integral) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    if (i < s.size() && s[i] == '0') ++i;
    else if (!digitsAt(s, i)) return false;
    integral = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        integral = false;
        if (!digitsAt(s, i)) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        integral = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digitsAt(s, i)) return false;
    }
    return i == s.size();
}

/// The length of the string whose text starts at `p`, when a quote closes it
/// within `limit` bytes with no backslash before it; npos otherwise. Reads
/// whole blocks of 16 bytes: the parser's padding after the text allows it.
std::size_t plainStringLength(const char* p, std::size_t limit) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (std::size_t i = 0; i < limit; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (limit - i < 16) mask &= (1u << (limit - i)) - 1;
        if (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            return p[at] == '"' ? at : std::string_view::npos;
        }
    }
    return std::string_view::npos;
#else
    const auto* quote = static_cast<const char*>(std::memchr(p, '"', limit));
    if (quote == nullptr || std::memchr(p, '\\', static_cast<std::size_t>(quote - p))) return std::string_view::npos;
    return static_cast<std::size_t>(quote - p);
#endif
}

/// Sets `out` to the `n` bytes at `p`. std::string's own assignment is an
/// out-of-line call with the general overlap checks; this one is inline.
void copyInto(std::string& out, const char* p, std::size_t n) {
    // When the string grows, this library hands the operation the new
    // capacity rather than n: the n captured is the one used.
    out.resize_and_overwrite(n, [p, n](char* to, std::size_t) {
        copyBytes(to, p, n);
        return n;
    });
}

class Decoder {
public:
    Decoder(std::string_view text, od::document& doc) : text_(text), doc_(doc) {}

    /// The text continues an answer; see Continuation.
    void continues(const Continuation* from) { from_ = from; }
    /// The first list of records in the top record is appended to, not replaced.
    void appendFirstList() { appendFirstList_ = true; }
    /// Where the token after that list's closing bracket lies, once it is read.
    const char* firstListEnd() const { return firstListEnd_; }
    /// Whether the value of an unknown key was skipped.
    bool skipped() const { return skipped_; }

    Status top(schema::Type type, void* out) {
        where_ = text_.data();
        if (auto loc = doc_.current_location(); !loc.error()) where_ = loc.value_unsafe();
        od::json_type t;
        if (auto e = doc_.type().get(t)) return syntax(e);
        if (t == od::json_type::null) {
            bool isNull = false;
            if (doc_.is_null().get(isNull) || !isNull) return at(where_, "invalid literal");
            return {};
        }
        if (t != expectedType(type.kind)) return at(where_, fmt::format("expected {}, found {}", expectedName(type.kind), kindName(t)));
        od::value v;
        if (auto e = doc_.get_value().get(v)) return syntax(e);
        return value(type, v, out, "");
    }

    /// Fails when anything but white space follows the value just read.
    Status end() {
        auto loc = doc_.current_location();
        if (loc.error() == simdjson::OUT_OF_BOUNDS) return {};
        if (loc.error()) return syntax(loc.error());
        return at(loc.value_unsafe(), "unexpected content after the JSON value");
    }

    /// A parse failure before any value was read.
    Error start(simdjson::error_code e) const {
        std::size_t offset = text_.size();
        if (e == simdjson::UTF8_ERROR) offset = firstInvalidUtf8(text_);
        if (e == simdjson::UNCLOSED_STRING || e == simdjson::UNESCAPED_CHARS)
            offset = stringFault(text_, e == simdjson::UNESCAPED_CHARS);
        return Error(position(offset) + ": " + std::string(reason(e)));
    }

private:
    /// Reads the expected kind straight away; only when that fails does it
    /// look at what the value is (null, another kind, or malformed).
    Status value(schema::Type type, od::value& v, void* out, std::string_view key) {
        simdjson::error_code e = simdjson::SUCCESS;
        switch (type.kind) {
        case Kind::Text: e = text(v, *static_cast<std::string*>(out)); break;
        case Kind::Integer: e = v.get_int64().get(*static_cast<std::int64_t*>(out)); break;
        case Kind::Duration: e = v.get_int64().get(static_cast<Duration*>(out)->ns); break;
        case Kind::Boolean: e = v.get_bool().get(*static_cast<bool*>(out)); break;
        case Kind::Time: return time(v, *static_cast<Time*>(out), key);
        case Kind::Record: {
            od::object obj;
            e = v.get_object().get(obj);
            if (!e) return record(*type.record, obj, out);
            break;
        }
        case Kind::TextList: {
            od::array arr;
            e = v.get_array().get(arr);
            if (!e) return textList(arr, *static_cast<List<std::string>*>(out), key);
            break;
        }
        case Kind::RecordList: {
            od::array arr;
            e = v.get_array().get(arr);
            if (!e) return recordList(*type.list, arr, out, key);
            break;
        }
        }
        if (!e) return {};
        return failed(v, e, type.kind, key);
    }

    /// A value that did not read as `kind`: null (left as it was), another
    /// kind, a number that is no 64-bit integer, or malformed text.
    Status failed(od::value& v, simdjson::error_code e, Kind kind, std::string_view key) {
        where_ = v.raw_json_token().data();
        if (e != simdjson::INCORRECT_TYPE) return syntax(e);
        od::json_type t;
        if (auto te = v.type().get(t)) return syntax(te);
        if (t == od::json_type::null) {
            bool isNull = false;
            if (v.is_null().get(isNull) || !isNull) return at(where_, "invalid literal");
            return {};
        }
        if (t != expectedType(kind)) return wrongKind(where_, key, kind, kindName(t));
        if (t == od::json_type::number) return number(v, key);
        return at(where_, "invalid literal");
    }

    Status record(const schema::Record& r, od::object& obj, void* out) {
        struct Level {
            int& depth;
            explicit Level(int& d) : depth(++d) {}
            ~Level() { --depth; }
        } level(depth_);
        std::size_t next = 0;
        for (auto item : obj) {
            // Read in place: a copy of the field just built stalls on
            // loading what was stored a moment before.
            if (auto e = item.error()) return syntax(e);
            od::field& f = item.value_unsafe();
            const schema::Field* target = exactField(r, f.key(), next);
            std::string_view key = target ? target->key : std::string_view();
            if (target == nullptr) {
                if (auto e = f.unescaped_key().get(key)) return syntax(e);
                target = match(r, key);
            }
            if (target == nullptr) {  // skipped when the loop moves on
                skipped_ = true;
                continue;
            }
            if (auto s = value(target->type, f.value(), target->at(out), key); !s) return s;
        }
        return {};
    }

    Status textList(od::array& arr, List<std::string>& out, std::string_view key) {
        out.emplace();
        for (auto item : arr) {
            od::value element;
            if (auto e = std::move(item).get(element)) return syntax(e);
            if (auto s = value({Kind::Text}, element, &out->emplace_back(), key); !s) return s;
        }
        return {};
    }

    Status recordList(const schema::ListOps& ops, od::array& arr, void* out, std::string_view key) {
        const bool first = depth_ == 1 && !firstListSeen_;
        firstListSeen_ = firstListSeen_ || first;
        const bool append = first && appendFirstList_;
        // Not counted first: that would walk the whole list twice. Long
        // answers are decoded in runs, which reserve room for the list.
        if (!append) ops.clear(out);
        for (auto item : arr) {
            od::value element;
            if (auto e = std::move(item).get(element)) return syntax(e);
            if (auto s = value({Kind::Record, ops.element}, element, ops.append(out), key); !s) return s;
        }
        if (first) {
            firstListEnd_ = text_.data() + text_.size();
            if (auto loc = doc_.current_location(); !loc.error()) firstListEnd_ = loc.value_unsafe();
        }
        return {};
    }

    static simdjson::error_code text(od::value& v, std::string& out) {
        // A string without escapes is taken straight from the input: the
        // first pass has already checked its UTF-8 and control characters.
        // Only a string with escapes goes through the unescaping copy.
        const std::string_view raw = v.raw_json_token();
        if (raw.size() >= 2 && raw[0] == '"') {
            const char* first = raw.data() + 1;
            if (const std::size_t n = plainStringLength(first, raw.size() - 1); n != std::string_view::npos) {
                // The string is read off the parser too, so that it checks
                // what follows it as it checks any value it reads.
                od::raw_json_string consumed;
                if (auto e = v.get_raw_json_string().get(consumed)) return e;
                copyInto(out, first, n);
                return simdjson::SUCCESS;
            }
        }
        std::string_view s;
        if (auto e = v.get_string().get(s)) return e;
        copyInto(out, s.data(), s.size());
        return simdjson::SUCCESS;
    }

    /// A number that get_int64 refused: a fraction or exponent, too large, or malformed.
    Status number(od::value& v, std::string_view key) {
        const std::string token = trimToken(v.raw_json_token());
        bool integral = false;
        if (!jsonNumber(token, integral)) return at(where_, fmt::format("invalid number {}", excerpt(token)));
        if (!integral) return wrongKind(where_, key, Kind::Integer, "the number " + token);
        return at(where_, keyed(key) + fmt::format("number {} does not fit in a 64-bit integer", token));
    }

    Status time(od::value& v, Time& out, std::string_view key) {
        std::string_view s;
        if (auto e = v.get_string().get(s)) return failed(v, e, Kind::Time, key);
        auto t = parseRfc3339(s);
        if (!t) return wrongKind(v.raw_json_token().data(), key, Kind::Time, excerpt(s));
        out = *t;
        return {};
    }

    std::unexpected<Error> wrongKind(const char* here, std::string_view key, Kind expected, std::string_view found) const {
        return at(here, keyed(key) + fmt::format("expected {}, found {}", expectedName(expected), found));
    }

    std::unexpected<Error> at(const char* here, std::string reason) const {
        return fail(position(static_cast<std::size_t>(here - text_.data())) + ": " + reason);
    }

    std::string position(std::size_t offset) const {
        if (from_ == nullptr || offset < from_->prefix) return lineColumn(text_, offset);
        TextPlace place = from_->place;
        moveOver(place, text_.substr(from_->prefix, std::min(offset, text_.size()) - from_->prefix));
        return describe(place);
    }

    /// A parse failure, placed where the parser stopped if it can say, else at
    /// the value being read.
    std::unexpected<Error> syntax(simdjson::error_code e) const {
        const char* end = text_.data() + text_.size();
        if ((e == simdjson::TAPE_ERROR || e == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) && unclosed(text_))
            return at(end, "unexpected end of JSON input");
        const bool inValue = e == simdjson::STRING_ERROR || e == simdjson::NUMBER_ERROR ||
                             e == simdjson::T_ATOM_ERROR || e == simdjson::F_ATOM_ERROR ||
                             e == simdjson::N_ATOM_ERROR;
        const char* here = where_;
        if (auto loc = doc_.current_location(); !inValue && !loc.error()) here = loc.value_unsafe();
        else if (!inValue && loc.error() == simdjson::OUT_OF_BOUNDS) here = end;
        return at(here, std::string(reason(e)));
    }

    std::string_view text_;
    od::document& doc_;
    const char* where_ = nullptr;
    const Continuation* from_ = nullptr;
    int depth_ = 0;  ///< records entered: 1 inside the top record
    bool appendFirstList_ = false;
    bool firstListSeen_ = false;
    bool skipped_ = false;
    const char* firstListEnd_ = nullptr;
};

/// The parser and the padded copy of the input, kept per thread: decoding
/// one large answer after another then reuses memory that is already mapped
/// instead of faulting in fresh pages each time. Documents above
/// kKeepLimit give their memory back.
struct Scratch {
    static constexpr std::size_t kKeepLimit = std::size_t{64} << 20;
    std::unique_ptr<od::parser> parser;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;

    /// The input copied into the buffer, followed by the zeroed padding the parser reads past the end.
    std::string_view copy(std::string_view bytes) {
        const std::size_t needed = bytes.size() + simdjson::SIMDJSON_PADDING;
        if (capacity < needed) {
            buffer = std::make_unique_for_overwrite<char[]>(needed);
            capacity = needed;
        }
        std::memcpy(buffer.get(), bytes.data(), bytes.size());
        std::memset(buffer.get() + bytes.size(), 0, simdjson::SIMDJSON_PADDING);
        if (!parser) parser = std::make_unique<od::parser>();
        return {buffer.get(), bytes.size()};
    }

    void release(std::size_t size) {
        if (size <= kKeepLimit) return;
        parser.reset();
        buffer.reset();
        capacity = 0;
    }
};

thread_local Scratch scratch;

}  // namespace

static_assert(BodyBuffer::kPadding >= simdjson::SIMDJSON_PADDING, "answer bodies are decoded in place");

Status decode(schema::Type type, std::string_view bytes, std::size_t readable, void* out, bool exact,
              const Continuation* from, bool append, DecodeNotes* notes) {
    std::string_view text;
    std::size_t capacity = readable;
    if (readable >= bytes.size() + simdjson::SIMDJSON_PADDING) {
        text = bytes;
        if (!scratch.parser) scratch.parser = std::make_unique<od::parser>();
    } else {
        text = scratch.copy(bytes);
        capacity = scratch.capacity;
    }
    od::document doc;
    Decoder decoder(text, doc);
    decoder.continues(from);
    if (append) decoder.appendFirstList();
    if (auto e = scratch.parser->iterate(text.data(), text.size(), capacity).get(doc))
        return fail(decoder.start(e));
    if (auto s = decoder.top(type, out); !s) return s;
    if (notes) *notes = {decoder.firstListEnd(), decoder.skipped()};
    if (exact) return decoder.end();
    return {};
}

Status decodeFirst(schema::Type type, std::string_view bytes, std::size_t readable, void* out, bool exact,
                   const Continuation* from, bool append, const std::function<void()>& restart) {
    Status result = decode(type, bytes, readable, out, exact, from, append);
    if (result || exact) return result;
    const std::size_t end = firstValueEnd(bytes);
    if (end == std::string_view::npos || bytes.find_first_not_of(" \t\r\n", end) == std::string_view::npos)
        return result;
    if (restart) restart();
    // The bytes after the prefix are not padding: decode a padded copy.
    return decode(type, bytes.substr(0, end), 0, out, false, from, append);
}

Status readJson(schema::Type type, std::string_view bytes, void* out, bool exact, std::size_t readable) {
    struct Release {
        std::size_t size;
        ~Release() { scratch.release(size); }
    } release{bytes.size()};
    return decodeFirst(type, bytes, readable, out, exact, nullptr, false, {});
}

}  // namespace quarl::codec
