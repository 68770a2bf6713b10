// The terminal escaper on arbitrary bytes: what it gives is well-formed
// UTF-8 with nothing a terminal would act on (no C0 control, DEL or C1
// control, no bidirectional or zero-width character), text that needs no
// escape is left as it is, and escaping twice changes nothing more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "visible/utf8.h"
#include "visible/visible_text.h"

namespace {

void checkShown(std::string_view shown) {
    for (std::size_t i = 0; i < shown.size();) {
        const std::size_t n = visible::utf8Length(shown, i);
        if (n == 0) std::abort();
        if (visible::isUnshownCharacter(visible::utf8Decode(shown, i, n))) std::abort();
        i += n;
    }
    if (visible::needsVisibleEscapes(shown)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string shown = visible::visibleText(input);
    checkShown(shown);
    if (!visible::needsVisibleEscapes(input) && shown != input) std::abort();
    if (visible::visibleText(shown) != shown) std::abort();
    std::string lines;
    visible::appendVisibleText(lines, input, {.keepTabs = true, .keepLineEnds = true, .namedControls = false});
    // Kept are tabs, "\n" and the "\r" of a "\r\n" pair; no other control.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const char c = lines[i];
        const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n');
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && !lineEnd) std::abort();
    }
    if (visible::holdsControl(input) && !visible::needsVisibleEscapes(input)) std::abort();
    return 0;
}
