#pragma once
// UTF-8 helpers shared by the JSON and YAML codecs and the input-file reader.

#include <cstddef>
#include <string>
#include <string_view>

#include "visible/utf8.h"

namespace quarl {

using visible::utf8Decode;
using visible::utf8Length;

/// True for the characters of Unicode's White_Space property.
bool isUnicodeSpace(char32_t c);

/// A place in a text: its line and column, both from 1; columns count characters.
struct TextPlace {
    std::size_t line = 1;
    std::size_t column = 1;
};

/// Moves `place` over `text`, which starts where it stands.
void moveOver(TextPlace& place, std::string_view text);

/// "line L, column C".
std::string describe(TextPlace place);

/// Where a byte offset lies, as "line L, column C".
std::string lineColumn(std::string_view text, std::size_t offset);

}  // namespace quarl
