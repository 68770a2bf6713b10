/*
 * Turns JSON text into an owned Json tree through simdjson's on-demand parser, and gives typed
 * access to it. Json::parse starts the parser, JsonBuilder walks the document once from front to
 * back copying each value, and the accessors read just those copies. Parse errors and reads of the
 * wrong type both end in std::runtime_error. keys_ and values_ grow together, so a key and its
 * value share an index.
 */
#include "e2e/json.h"

#include <simdjson.h>

#include <charconv>
#include <stdexcept>

namespace e2e {

namespace od = simdjson::ondemand;

/// Copies a parsed value into the tree; numbers keep their text as written.
struct JsonBuilder {
    static void check(simdjson::error_code e) {
        if (e) throw std::runtime_error(std::string("JSON: ") + simdjson::error_message(e));
    }

    // A template because the root is an od::document and nested values are od::value, with the
    // same getters on both.
    template <class Value>
    static Json build(Value& v) {
        Json j;
        od::json_type t;
        check(v.type().get(t));
        switch (t) {
        case od::json_type::null: j.type_ = Json::Type::null; check(v.is_null().error()); break;
        case od::json_type::boolean: j.type_ = Json::Type::boolean; check(v.get_bool().get(j.bool_)); break;
        case od::json_type::number: {
            j.type_ = Json::Type::number;
            // The raw token may carry trailing whitespace: "1.50 " followed by a newline is cut to
            // "1.50".
            std::string_view raw = v.raw_json_token();
            while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' || raw.back() == '\r'))
                raw.remove_suffix(1);
            j.text_ = raw;
            double ignored = 0;
            // Called so that simdjson validates the number and moves past it; the double is
            // dropped, and text_ keeps every digit.
            check(v.get_double().get(ignored));
            break;
        }
        case od::json_type::string: {
            j.type_ = Json::Type::string;
            std::string_view s;
            check(v.get_string().get(s));
            j.text_ = s;
            break;
        }
        case od::json_type::array: {
            j.type_ = Json::Type::array;
            od::array a;
            check(v.get_array().get(a));
            for (auto item : a) {
                od::value element;
                check(item.get(element));
                // The element is copied in full before the loop advances, because on-demand values
                // are read forward from one shared position.
                j.values_.push_back(build(element));
            }
            break;
        }
        case od::json_type::object: {
            j.type_ = Json::Type::object;
            od::object o;
            check(v.get_object().get(o));
            for (auto field : o) {
                check(field.error());
                std::string_view key;
                check(field.unescaped_key().get(key));
                j.keys_.emplace_back(key);
                od::value member = field.value();
                j.values_.push_back(build(member));
            }
            break;
        }
        }
        return j;
    }
};

Json Json::parse(std::string_view text) {
    // simdjson may read beyond the end of its input, hence the padded copy; it and the parser must
    // outlive doc.
    const simdjson::padded_string padded(text);
    od::parser parser;
    od::document doc;
    JsonBuilder::check(parser.iterate(padded).get(doc));
    Json j = JsonBuilder::build(doc);
    // Building stops after the root value, so anything but the end of input here means trailing
    // text, as in "{} x".
    if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS)
        throw std::runtime_error("JSON: content after the document");
    return j;
}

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
    // Text left over also fails: "12.5" stops at the dot, and "1e3" at the e.
    if (ec != std::errc() || end != text_.data() + text_.size()) throw std::runtime_error("not an integer: " + text_);
    return v;
}

const std::string& Json::str() const {
    if (type_ != Type::string && type_ != Type::number) expect(Type::string, "a string");
    return text_;
}

std::size_t Json::size() const {
    if (type_ != Type::object) expect(Type::array, "an array or object");
    return values_.size();
}

const Json& Json::operator[](std::size_t index) const {
    if (index >= size()) throw std::runtime_error("JSON index out of range: " + std::to_string(index));
    return values_[index];
}

const Json& Json::operator[](std::string_view key) const {
    expect(Type::object, "an object");
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        // With duplicate keys the first one in the document wins.
        if (keys_[i] == key) return values_[i];
    }
    throw std::runtime_error("JSON object has no key " + std::string(key));
}

bool Json::has(std::string_view key) const {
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
