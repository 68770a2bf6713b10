#pragma once
// Byte-level scans of JSON text for the decoder's error path and for
// decoding only the first value of an answer: where the first value ends,
// where a string goes wrong, where UTF-8 breaks. The parser reports none of
// these places; they count brackets outside strings the simple way.

#include <cstddef>
#include <string_view>

namespace quarl::codec {

inline bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// The end of the string that opens at `i`, or npos. A quote closes it
/// unless an odd number of backslashes stands before it.
std::size_t stringEnd(std::string_view s, std::size_t i);

/// The end of the first JSON value in `s`, found by counting brackets outside
/// strings, or npos when it does not end.
std::size_t firstValueEnd(std::string_view s);

/// Where a string goes wrong: the first control character inside one when
/// `control`, else the opening quote of a string that never closes; the
/// text's size when neither happens.
std::size_t stringFault(std::string_view s, bool control);

/// True when the first value opens an object, array or string that never closes.
bool unclosed(std::string_view s);

/// The offset of the first byte that does not start well-formed UTF-8, or the text's size.
std::size_t firstInvalidUtf8(std::string_view s);

}  // namespace quarl::codec
