#pragma once
// Colours as styles name them, and their reduction to what a terminal shows.

#include <cstdint>
#include <string>
#include <string_view>

namespace tui {

/// A colour: the terminal's default, a palette index (0-255) or an RGB value.
struct Color {
    enum class Kind : std::uint8_t { Default, Index, RGB };
    Kind kind = Kind::Default;
    std::uint32_t value = 0;  ///< palette index, or 0xRRGGBB

    static Color Index(int index) { return {Kind::Index, static_cast<std::uint32_t>(index)}; }
    static Color RGB(std::uint32_t rgb) { return {Kind::RGB, rgb & 0xFFFFFF}; }
    /// "#RRGGBB" or "#RGB" as RGB, a decimal number as a palette index, anything else the default.
    static Color Parse(std::string_view text);

    bool isDefault() const { return kind == Kind::Default; }
    friend bool operator==(const Color&, const Color&) = default;
};

/// What a terminal can show.
enum class ColorProfile : std::uint8_t { None, Ansi8, Ansi16, Ansi256, TrueColor };

/// The profile of a terminal reporting `colors` colours; NO_COLOR (when not
/// empty) turns colours off.
ColorProfile ProfileFor(int colors, const char* noColor);

/// 0xRRGGBB of a palette index.
std::uint32_t PaletteRGB(int index);

/// `c` reduced to `profile`: the nearest palette colour for the limited
/// profiles, RGB kept for true colour, the default when colours are off.
Color Reduce(Color c, ColorProfile profile);

}  // namespace tui
