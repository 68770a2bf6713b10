#pragma once
// UTF-8 decoding for the escaper and the codecs.

#include <cstddef>
#include <string_view>

namespace visible {

/// The length of the well-formed UTF-8 sequence at `pos` (1 to 4), or 0 when
/// the bytes there are not one (bad lead byte, overlong form, surrogate, cut short).
std::size_t utf8Length(std::string_view text, std::size_t pos);

/// The code point of the well-formed sequence of `length` bytes at `pos`.
char32_t utf8Decode(std::string_view text, std::size_t pos, std::size_t length);

}  // namespace visible
