#pragma once
// Styled text: the SGR escape sequences that views put in their text, read
// back into runs of text with one style each.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tui/color.h"

namespace tui {

enum Attr : std::uint8_t {
    kBold = 1 << 0,
    kFaint = 1 << 1,
    kItalic = 1 << 2,
    kUnderline = 1 << 3,
    kBlink = 1 << 4,
    kReverse = 1 << 5,
    kStrike = 1 << 6,
};

/// The look of a cell: colours and attributes (a set of `Attr`).
struct CellStyle {
    Color fg;
    Color bg;
    std::uint8_t attrs = 0;
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

/// Text drawn in one style. The text holds no escape sequences.
struct StyledRun {
    std::string text;
    CellStyle style;
    friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

/// Applies the parameters of one SGR sequence ("1;38;5;199") to `style`.
void ApplySgr(std::string_view params, CellStyle& style);

/// One line of styled text as runs, starting from `style`, which ends as the
/// style in force after the line. Escape sequences other than SGR and control
/// characters are dropped; a tab becomes a space.
std::vector<StyledRun> ParseStyled(std::string_view line, CellStyle& style);

/// The SGR sequence that switches from the plain style to `style` ("" when plain).
std::string SgrFor(const CellStyle& style);

}  // namespace tui
