// The terminal key decoder on arbitrary event streams. Each event takes five
// bytes: a flag (key code or character) and the code. Codes that are Unicode
// scalar values, as the terminal layer delivers them, must give well-formed
// UTF-8 key texts; any code at all must not break the decoder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "tui/key_decoder.h"

namespace {

constexpr int kPasteStart = 0x7F00;
constexpr int kPasteEnd = 0x7F01;

std::map<int, tui::KeyMsg> keyCodes() {
    using tui::KeyType;
    std::map<int, tui::KeyMsg> codes;
    int code = 0402;  // the curses key codes start here
    for (KeyType t : {KeyType::Down, KeyType::Up, KeyType::Left, KeyType::Right, KeyType::Home, KeyType::Backspace,
                      KeyType::Enter, KeyType::PgUp, KeyType::PgDown, KeyType::ShiftTab, KeyType::Delete})
        codes[code++] = tui::KeyMsg::Type(t);
    tui::KeyMsg altUp = tui::KeyMsg::Type(KeyType::Up);
    altUp.alt = true;
    codes[code++] = altUp;
    return codes;
}

bool scalarValue(int c) { return c >= 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

bool wellFormedUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        std::uint32_t c = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + k]);
            if ((cont & 0xC0) != 0x80) return false;
            c = (c << 6) | (cont & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::map<int, tui::KeyMsg> codes = keyCodes();
    tui::KeyDecoder decoder(codes, kPasteStart, kPasteEnd);
    std::vector<tui::KeyMsg> keys;
    bool allScalar = true;
    for (std::size_t at = 0; at + 5 <= size; at += 5) {
        tui::InputEvent event;
        event.isKeyCode = (data[at] & 1) != 0;
        std::memcpy(&event.code, data + at + 1, sizeof event.code);
        // Small codes are the interesting ones; wide ones still come through.
        if (data[at] & 2) event.code &= 0x7FFF;
        if (!event.isKeyCode && !scalarValue(event.code)) allScalar = false;
        decoder.Feed(event, keys);
    }
    decoder.Flush(keys);
    for (const tui::KeyMsg& k : keys) {
        if (k.type == tui::KeyType::Runes && k.text.empty() && !k.paste) std::abort();
        if (allScalar && !wellFormedUtf8(k.text)) std::abort();
    }
    return 0;
}
