#include "quarl/visible.h"

#include <fmt/format.h>

namespace quarl {
namespace {

bool isC1(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

bool isControl(unsigned char c, bool keepLineEnds) {
    return (c < 0x20 && c != '\t' && !(keepLineEnds && c == '\n')) || c == 0x7f;
}

}  // namespace

std::string visible(std::string_view text, bool keepLineEnds) {
    std::string out;
    out.reserve(text.size());
    appendVisible(out, text, keepLineEnds);
    return out;
}

void appendVisible(std::string& out, std::string_view text, bool keepLineEnds) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isControl(c, keepLineEnds)) {
            out += fmt::format("\\u{:04x}", c);
        } else if (isC1(text, i)) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
}

}  // namespace quarl
