#pragma once
// JSON documents, read with simdjson into a tree, for checking what the
// simulator saw and served.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class Json {
public:
    enum class Type { null, boolean, number, string, array, object };

    /// Reads one JSON document; throws std::runtime_error naming the fault.
    static Json parse(std::string_view text);

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::null; }
    bool boolean() const;
    std::int64_t integer() const;
    /// A number as written, or a string's value.
    const std::string& str() const;

    /// Elements of an array, or members of an object.
    std::size_t size() const;
    const Json& operator[](std::size_t index) const;
    const Json& operator[](std::string_view key) const;  ///< throws when absent
    bool has(std::string_view key) const;
    /// Keys of an object in document order.
    const std::vector<std::string>& keys() const;

private:
    friend struct JsonBuilder;
    void expect(Type t, const char* what) const;

    Type type_ = Type::null;
    bool bool_ = false;
    std::string text_;
    std::vector<std::string> keys_;  ///< objects only
    std::vector<Json> values_;       ///< array elements, or object values beside keys_
};

}  // namespace e2e
