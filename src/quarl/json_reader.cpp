// Decoding JSON into records with simdjson's on-demand parser. Keys match a
// field exactly first and then ignoring letter case; unknown keys are skipped
// (on-demand skipping counts brackets and never recurses); null leaves a
// field as it was. Descent follows the record types only, so its depth is
// bounded by the deepest record, whatever the input.

#include <simdjson.h>

#include <fmt/format.h>

#include <cstdint>

#include "quarl/codec.h"
#include "quarl/codec_text.h"
#include "quarl/codec_time.h"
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

/// The field whose key the raw key spells exactly, without unescaping it.
/// Table keys hold no quote or backslash, so raw bytes compare truly. Keys
/// mostly arrive in table order, so the search starts at `next`, the field
/// after the one matched last.
const schema::Field* exactField(const schema::Record& r, od::raw_json_string raw, std::size_t& next) {
    auto spells = [raw](const schema::Field& f) { return !f.key.empty() && raw.unsafe_is_equal(f.key); };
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

class Decoder {
public:
    /// `countLists`: a list of records at the top or in the top record is
    /// counted before it is read, so that it is allocated once.
    Decoder(std::string_view text, od::document& doc, bool countLists)
        : text_(text), doc_(doc), countLists_(countLists) {}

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
            if (target == nullptr) continue;  // skipped when the loop moves on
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
        ops.clear(out);
        // Counting walks the list's structure once more, which costs less
        // than growing the list step by step and moving every record each
        // time. A count that fails leaves the parser unusable: the caller
        // then decodes again without counting, for the exact error.
        if (countLists_ && depth_ <= 1) {
            std::size_t n = 0;
            if (auto e = arr.count_elements().get(n)) return syntax(e);
            ops.reserve(out, n);
        }
        for (auto item : arr) {
            od::value element;
            if (auto e = std::move(item).get(element)) return syntax(e);
            if (auto s = value({Kind::Record, ops.element}, element, ops.append(out), key); !s) return s;
        }
        return {};
    }

    static simdjson::error_code text(od::value& v, std::string& out) {
        // A string without escapes is copied straight from the input, which
        // the parser's first pass has checked (UTF-8, control characters);
        // only one with escapes goes through the parser's unescaping copy,
        // which would otherwise write every text of a long list a second time.
        std::string_view raw = v.raw_json_token();
        while (!raw.empty() && isJsonSpace(raw.back())) raw.remove_suffix(1);
        if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"' &&
            raw.substr(1, raw.size() - 2).find('\\') == std::string_view::npos) {
            // Read off the parser too, so that it checks what follows the string.
            od::raw_json_string consumed;
            if (auto e = v.get_raw_json_string().get(consumed)) return e;
            out.assign(raw.substr(1, raw.size() - 2));
            return simdjson::SUCCESS;
        }
        std::string_view s;
        if (auto e = v.get_string().get(s)) return e;
        out.assign(s);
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
        return lineColumn(text_, offset);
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
    bool countLists_;
    int depth_ = 0;  ///< records entered: 1 inside the top record
};

Status decodeOnce(od::parser& parser, schema::Type type, std::string_view text, void* out, bool exact,
                  bool countLists) {
    od::document doc;
    Decoder decoder(text, doc, countLists);
    if (auto e = parser.iterate(text.data(), text.size(), text.size() + simdjson::SIMDJSON_PADDING).get(doc))
        return fail(decoder.start(e));
    if (auto s = decoder.top(type, out); !s) return s;
    if (exact) return decoder.end();
    return {};
}

/// Decodes the first value of `text`, which the parser may read
/// SIMDJSON_PADDING bytes past. `exact`: only white space may follow it.
/// A failure is decoded once more without counting lists, so that its text
/// and place are those of reading the input in order.
Status decode(schema::Type type, std::string_view text, void* out, bool exact) {
    od::parser parser;
    Status result = decodeOnce(parser, type, text, out, exact, true);
    if (result) return result;
    return decodeOnce(parser, type, text, out, exact, false);
}

/// decode, from a padded copy unless `readable` leaves the parser's padding.
Status decodePadded(schema::Type type, std::string_view bytes, std::size_t readable, void* out, bool exact) {
    if (readable >= bytes.size() + simdjson::SIMDJSON_PADDING) return decode(type, bytes, out, exact);
    const simdjson::padded_string copy(bytes);
    return decode(type, copy, out, exact);
}

}  // namespace

Status readJson(schema::Type type, std::string_view bytes, void* out, bool exact, std::size_t readable) {
    Status result = decodePadded(type, bytes, readable, out, exact);
    if (result || exact) return result;
    // The parser reads the whole text first, so a fault after the first
    // value (an unterminated string, bad UTF-8) fails the whole parse: the
    // first value is then decoded alone.
    const std::size_t end = firstValueEnd(bytes);
    if (end == std::string_view::npos || bytes.find_first_not_of(" \t\r\n", end) == std::string_view::npos)
        return result;
    return decodePadded(type, bytes.substr(0, end), 0, out, false);
}

}  // namespace quarl::codec
