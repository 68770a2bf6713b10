#pragma once
// Text measured in terminal cells, for the command layer's tables (the
// screens measure with tui/text.h directly).

#include <cstddef>
#include <string_view>

namespace ui {

/// Cells that `text` takes: UTF-8 decoded, wide characters counting two.
int CellWidth(std::string_view text);

/// Bytes of the longest prefix of `text` that fits in `cells` cells, never
/// splitting a character.
std::size_t PrefixFitting(std::string_view text, int cells);

}  // namespace ui
