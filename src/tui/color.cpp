/*
 * Reads colours from text and brings them down to what a terminal can show. `Reduce` passes
 * through colours the profile already has and otherwise searches a range of the palette with
 * `nearest`, which compares RGB values from `PaletteRGB`. Palette indices outside the target range
 * are first turned into RGB by `toRGB`, so both kinds of colour share one search.
 */
#include "tui/color.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>

namespace tui {
namespace {

// The sixteen basic colours as xterm shows them.
constexpr std::uint32_t kBasic[16] = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
constexpr int kCubeLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

int red(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
int green(std::uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
int blue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

// Squared distance between two colours. Only the order matters to `nearest`, so no root is taken;
// the largest value, black to white, is 195075.
long distance(std::uint32_t a, std::uint32_t b) {
    long dr = red(a) - red(b), dg = green(a) - green(b), db = blue(a) - blue(b);
    return dr * dr + dg * dg + db * db;
}

// Searches `first` to `last` inclusive. The comparison is strict, so of equally near colours the
// lowest index wins.
int nearest(std::uint32_t rgb, int first, int last) {
    int best = first;
    long bestDistance = -1;
    for (int i = first; i <= last; ++i) {
        long d = distance(rgb, PaletteRGB(i));
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Not meant for a default colour, which would come out as palette entry 0; `Reduce` returns those
// before getting here.
std::uint32_t toRGB(Color c) { return c.kind == Color::Kind::RGB ? c.value : PaletteRGB(static_cast<int>(c.value)); }

}  // namespace

Color Color::Parse(std::string_view text) {
    if (text.starts_with('#')) {
        std::string_view hex = text.substr(1);
        std::uint32_t v = 0;
        auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
        // The whole text must be digits: "#" alone, a stray character or a value too large for 32
        // bits gives the default colour.
        if (ec != std::errc() || end != hex.data() + hex.size()) return {};
        if (hex.size() == 6) return RGB(v);
        if (hex.size() == 3) {
            // Each digit is doubled by multiplying with 0x11: "#F80" gives 0xFF, 0x88 and 0x00, so
            // 0xFF8800.
            std::uint32_t r = (v >> 8) & 0xF, g = (v >> 4) & 0xF, b = v & 0xF;
            return RGB((r * 0x11) << 16 | (g * 0x11) << 8 | b * 0x11);
        }
        return {};
    }
    int index = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (ec != std::errc() || end != text.data() + text.size() || index < 0 || index > 255) return {};
    return Index(index);
}

ColorProfile ProfileFor(int colors, const char* noColor) {
    if (noColor != nullptr && *noColor != '\0') return ColorProfile::None;
    // Thresholds go from high to low, so a count in between gets the profile below it: 88 colours
    // give Ansi16.
    if (colors >= (1 << 24)) return ColorProfile::TrueColor;
    if (colors >= 256) return ColorProfile::Ansi256;
    if (colors >= 16) return ColorProfile::Ansi16;
    if (colors >= 8) return ColorProfile::Ansi8;
    return ColorProfile::None;
}

std::uint32_t PaletteRGB(int index) {
    // Indices out of range are clamped, negative ones to 0 and those above 255 to 255.
    if (index < 16) return kBasic[index < 0 ? 0 : index];
    if (index < 232) {
        // The colour cube is a base 6 number with red as its highest digit. Index 208 gives i =
        // 192, digits 5, 2, 0 and so 0xFF8700.
        int i = index - 16;
        return static_cast<std::uint32_t>(kCubeLevels[i / 36] << 16 | kCubeLevels[i / 6 % 6] << 8 |
                                          kCubeLevels[i % 6]);
    }
    // The grey ramp rises in steps of 10, from 8 at index 232 to 238 at index 255.
    auto level = static_cast<std::uint32_t>(8 + 10 * (std::min(index, 255) - 232));
    return level << 16 | level << 8 | level;
}

Color Reduce(Color c, ColorProfile profile) {
    if (c.isDefault()) return c;
    switch (profile) {
        case ColorProfile::None:
            return {};
        case ColorProfile::TrueColor:
            return c;
        case ColorProfile::Ansi256:
            // The search skips the sixteen basic colours, so 0xFF0000 becomes 196, not 9.
            return c.kind == Color::Kind::Index ? c : Color::Index(nearest(c.value, 16, 255));
        case ColorProfile::Ansi16:
            if (c.kind == Color::Kind::Index && c.value < 16) return c;
            return Color::Index(nearest(toRGB(c), 0, 15));
        case ColorProfile::Ansi8:
            if (c.kind == Color::Kind::Index && c.value < 8) return c;
            // Bright colours map to their normal counterpart by position, not by distance: 9
            // becomes 1.
            if (c.kind == Color::Kind::Index && c.value < 16) return Color::Index(static_cast<int>(c.value) - 8);
            return Color::Index(nearest(toRGB(c), 0, 7));
    }
    return {};
}

}  // namespace tui
