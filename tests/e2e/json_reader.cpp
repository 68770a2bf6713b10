/*
 * Reads JSON with a hand-written recursive-descent parser and defines the Json accessors over the
 * resulting tree. JsonParser moves a single offset through the text: value() looks at the next
 * character, picks a branch and calls itself for nested arrays and objects, while string() and
 * hex4() consume the pieces. Syntax errors throw with the current offset. The Json members here
 * are the same ones tests/e2e/json.cpp defines, so a program can link just one of the two.
 */
#include "e2e/json_reader.h"

#include <charconv>
#include <stdexcept>

namespace e2e {

class JsonParser {
public:
    explicit JsonParser(std::string_view s) : s_(s) {}

    Json document() {
        Json j = value(0);
        skipSpace();
        if (at_ != s_.size()) fail("content after the document");
        return j;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error("JSON: " + why + " at offset " + std::to_string(at_));
    }
    void skipSpace() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
    }
    // Skips whitespace and returns the next character without consuming it, so callers advance at_
    // themselves. End of input throws, which spares them a bounds check.
    char peek() {
        skipSpace();
        if (at_ >= s_.size()) fail("unexpected end");
        return s_[at_];
    }
    void literal(std::string_view word) {
        // substr shortens the piece at the end of the text, so a cut-off "tru" compares unequal
        // instead of reading too far.
        if (s_.substr(at_, word.size()) != word) fail("bad literal");
        at_ += word.size();
    }

    Json value(int depth) {
        // Bounds the recursion, and so the stack use. The root is depth 0, so 257 nested arrays
        // are accepted and a 258th throws.
        if (depth > 256) fail("nested too deeply");
        Json j;
        char c = peek();
        if (c == '{') {
            j.type_ = Json::Type::object;
            ++at_;
            if (peek() == '}') {
                ++at_;
                return j;
            }
            while (true) {
                // Also reached after a comma, so the trailing comma in {"a":1,} is rejected here:
                // the closing brace is not a quote.
                if (peek() != '"') fail("expected a key");
                j.keys_.push_back(string());
                if (peek() != ':') fail("expected ':'");
                ++at_;
                j.values_.push_back(value(depth + 1));
                char next = peek();
                ++at_;
                if (next == '}') return j;
                if (next != ',') fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            j.type_ = Json::Type::array;
            ++at_;
            if (peek() == ']') {
                ++at_;
                return j;
            }
            while (true) {
                // For [1,] this call sees the closing bracket, falls through to the number branch
                // and fails there with "unexpected character".
                j.values_.push_back(value(depth + 1));
                char next = peek();
                ++at_;
                if (next == ']') return j;
                if (next != ',') fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            j.type_ = Json::Type::string;
            j.text_ = string();
        } else if (c == 't' || c == 'f') {
            j.type_ = Json::Type::boolean;
            j.bool_ = c == 't';
            literal(c == 't' ? "true" : "false");
        } else if (c == 'n') {
            // type_ already starts as null, so only the spelling needs checking.
            literal("null");
        } else {
            j.type_ = Json::Type::number;
            // Takes the whole run of number characters as text, so 1.10 stays "1.10"; conversion
            // waits until integer() is called.
            std::size_t start = at_;
            while (at_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[at_]) != std::string_view::npos) ++at_;
            if (at_ == start) fail("unexpected character");
            j.text_ = std::string(s_.substr(start, at_ - start));
        }
        return j;
    }

    unsigned hex4() {
        if (at_ + 4 > s_.size()) fail("short \\u escape");
        unsigned v = 0;
        auto [end, ec] = std::from_chars(s_.data() + at_, s_.data() + at_ + 4, v, 16);
        // from_chars stops at the first character that is not a hex digit, so "12G4" ends after
        // two and is refused.
        if (ec != std::errc() || end != s_.data() + at_ + 4) fail("bad \\u escape");
        at_ += 4;
        return v;
    }

    // Appends cp as one to four UTF-8 bytes: the lead byte holds the top bits and each following
    // byte six more. U+20AC takes the three-byte branch and gives E2 82 AC.
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Expects at_ on the opening quote and leaves it just past the closing one. It reads s_
    // directly rather than through peek(), which would drop spaces inside the string.
    std::string string() {
        ++at_;  // opening quote
        std::string out;
        while (true) {
            if (at_ >= s_.size()) fail("unterminated string");
            char c = s_[at_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) fail("unterminated escape");
            char e = s_[at_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = hex4();
                    if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(at_, 2) == "\\u") {
                        at_ += 2;
                        unsigned low = hex4();
                        // Joins a surrogate pair, ten bits from each half: D83D and DE00 give
                        // 0x10000 + 0xF400 + 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    utf8(out, cp);
                    break;
                }
                default: fail("bad escape");
            }
        }
    }

    std::string_view s_;
    // Offset of the next unread character; it only moves forward and stays at or below s_.size().
    std::size_t at_ = 0;
};

// The parser only views text, while the returned tree holds its own strings and does not depend on
// it.
Json Json::parse(std::string_view text) { return JsonParser(text).document(); }

void Json::expect(Type t, const char* what) const {
    if (type_ != t) throw std::runtime_error(std::string("JSON value is not ") + what);
}

bool Json::boolean() const {
    expect(Type::boolean, "a boolean");
    return bool_;
}

std::int64_t Json::integer() const {
    expect(Type::number, "a number");
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), v);
    // The whole text must be one integer that fits 64 bits; "1.0" and out-of-range values throw.
    if (ec != std::errc() || end != text_.data() + text_.size()) throw std::runtime_error("not an integer: " + text_);
    return v;
}

const std::string& Json::str() const {
    // Numbers pass too, giving their source text. For other types this expect call cannot succeed,
    // so it serves to throw.
    if (type_ != Type::string && type_ != Type::number) expect(Type::string, "a string");
    return text_;
}

std::size_t Json::size() const {
    if (type_ != Type::object) expect(Type::array, "an array or object");
    return values_.size();
}

const Json& Json::operator[](std::size_t index) const {
    // size() rejects scalars before the range check. On an object the index picks the member's
    // value in document order.
    if (index >= size()) throw std::runtime_error("JSON index out of range: " + std::to_string(index));
    return values_[index];
}

const Json& Json::operator[](std::string_view key) const {
    expect(Type::object, "an object");
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) return values_[i];
    }
    throw std::runtime_error("JSON object has no key " + std::string(key));
}

bool Json::has(std::string_view key) const {
    // Unlike operator[], a value that is not an object gives false rather than an exception.
    if (type_ != Type::object) return false;
    for (const auto& k : keys_) {
        if (k == key) return true;
    }
    return false;
}

const std::vector<std::string>& Json::keys() const {
    expect(Type::object, "an object");
    return keys_;
}

}  // namespace e2e
