#pragma once
// Reading and writing records as JSON and YAML, and their plain "%v" form.
// T is any record, a List of records or a std::vector of records; the
// record's field table decides keys, order and omission.

#include <functional>
#include <string>
#include <string_view>

#include "quarl/codec_schema.h"
#include "quarl/error.h"

namespace quarl {

enum class JsonStyle {
    Compact,     ///< no white space between tokens
    Tabs,        ///< one member or element per line, a tab per level
    FourSpaces,  ///< the same with four spaces per level
};

namespace codec {

Result<std::string> writeJson(schema::Type type, const void* value, JsonStyle style);
Status writeJsonTo(schema::Type type, const void* value, JsonStyle style,
                   const std::function<void(std::string_view)>& sink);
/// `exact`: anything but white space after the first value is an error.
/// `readable`: how many bytes from bytes.data() may be read; when that leaves
/// the parser's padding after the input, it is decoded in place, not copied.
Status readJson(schema::Type type, std::string_view bytes, void* out, bool exact, std::size_t readable = 0);
Result<std::string> writeYaml(schema::Type type, const void* value);
Status readYaml(schema::Type type, std::string_view bytes, void* out);
std::string writePlain(schema::Type type, const void* value);

template <class T>
constexpr schema::Type topType() {
    constexpr schema::Type type = schema::typeOf<T>();
    static_assert(type.kind == schema::Kind::Record || type.kind == schema::Kind::RecordList,
                  "the codecs read and write records and lists of records");
    return type;
}

}  // namespace codec

/// The value as JSON; fails only on a time whose year lies outside 0 to 9999.
template <class T>
Result<std::string> writeJson(const T& value, JsonStyle style) {
    return codec::writeJson(codec::topType<T>(), &value, style);
}

/// writeJson, handing the text to `sink` in pieces as it is written. On a
/// failure nothing at all has been handed over.
template <class T>
Status writeJsonTo(const T& value, JsonStyle style, const std::function<void(std::string_view)>& sink) {
    return codec::writeJsonTo(codec::topType<T>(), &value, style, sink);
}

/// Decodes the first JSON value of `bytes` into `out` and ignores what follows.
/// Empty input is an error.
template <class T>
Status readJsonFirst(std::string_view bytes, T& out) {
    return codec::readJson(codec::topType<T>(), bytes, &out, false);
}

/// readJsonFirst for a body that lies in a buffer with the parser's padding
/// after it: `readable` bytes from bytes.data() may be read, none written.
template <class T>
Status readJsonFirstInPlace(std::string_view bytes, std::size_t readable, T& out) {
    return codec::readJson(codec::topType<T>(), bytes, &out, false, readable);
}

/// Decodes exactly one JSON value; anything but white space after it is an error.
template <class T>
Status readJsonExact(std::string_view bytes, T& out) {
    return codec::readJson(codec::topType<T>(), bytes, &out, true);
}

/// The value as block-style YAML with four-space indentation, ending with a line end.
template <class T>
Result<std::string> writeYaml(const T& value) {
    return codec::writeYaml(codec::topType<T>(), &value);
}

/// Decodes a YAML document into `out`; an empty document changes nothing.
template <class T>
Status readYaml(std::string_view bytes, T& out) {
    return codec::readYaml(codec::topType<T>(), bytes, &out);
}

/// The plain form: a record as its field values in order, separated by single
/// spaces within braces; a list as its elements within brackets.
template <class T>
std::string writePlain(const T& value) {
    return codec::writePlain(codec::topType<T>(), &value);
}

}  // namespace quarl
