/*
 * Measures UTF-8 text by decoding it character by character and adding up cell widths;
 * `DecodeRune` advances the position it is given, which moves both loops on.
 */
#include "ui/text_width.h"

#include "tui/text.h"

namespace ui {

int CellWidth(std::string_view text) {
    int width = 0;
    for (std::size_t pos = 0; pos < text.size();) width += tui::RuneWidth(tui::DecodeRune(text, pos));
    return width;
}

std::size_t PrefixFitting(std::string_view text, int cells) {
    int width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Decoding advances a copy, so `pos` stays before a character that does not fit: two wide
        // characters in 3 cells yield only the first one's bytes.
        std::size_t next = pos;
        const int w = tui::RuneWidth(tui::DecodeRune(text, next));
        if (width + w > cells) break;
        width += w;
        pos = next;
    }
    return pos;
}

}  // namespace ui
