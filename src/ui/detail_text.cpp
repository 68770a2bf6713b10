/*
 * Adds readable durations to YAML text and searches such text line by line. No YAML is parsed: a
 * key is recognised by the shape of its line alone. The two public functions share no state.
 */
#include "ui/detail_text.h"

#include <charconv>
#include <vector>

#include "quarl/codec_time.h"

namespace ui {
namespace {

// The keys whose values are nanosecond counts in the records (a launch time
// that is a text, elsewhere, is quoted and not a whole number).
constexpr std::string_view kDurationKeys[] = {"LaunchTime"};

// The views point into `text`, which must outlive them. An empty line in the middle is kept, but a
// final newline adds none at the end.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An empty `text` would match every line; FindLine turns it away first.
bool holds(std::string_view line, std::string_view text) {
    if (text.size() > line.size()) return false;
    for (std::size_t i = 0; i + text.size() <= line.size(); ++i) {
        std::size_t k = 0;
        while (k < text.size() && lower(line[i + k]) == lower(text[k])) ++k;
        if (k == text.size()) return true;
    }
    return false;
}

}  // namespace

std::string WithReadableDurations(std::string_view yaml) {
    std::string out;
    out.reserve(yaml.size());
    for (std::size_t pos = 0; pos < yaml.size();) {
        std::size_t end = yaml.find('\n', pos);
        if (end == std::string_view::npos) end = yaml.size();
        const std::string_view line = yaml.substr(pos, end - pos);
        out += line;
        // "  - Key: 123" or "Key: 123"
        std::string_view body = line.substr(std::min(line.find_first_not_of(" -"), line.size()));
        // A line that ends in a bare colon, such as the parent of a nested block, has no ": " and
        // is left alone.
        const std::size_t colon = body.find(": ");
        if (colon != std::string_view::npos) {
            const std::string_view key = body.substr(0, colon), value = body.substr(colon + 2);
            std::int64_t ns = 0;
            const auto [at, ec] = std::from_chars(value.data(), value.data() + value.size(), ns);
            // The whole value must be digits, with an optional minus: 4601000000000 is 4601 s and
            // gets 1h16m41s, while a quoted value, or one too large for 64 bits, gets no note.
            const bool number = ec == std::errc() && at == value.data() + value.size();
            for (std::string_view k : kDurationKeys)
                if (number && key == k) out += "  # " + quarl::plainDuration(quarl::Duration{ns});
        }
        // Only a newline that was there is written back, so text without a final one stays that
        // way.
        if (end < yaml.size()) out += '\n';
        pos = end + 1;
    }
    return out;
}

int FindLine(std::string_view text, std::string_view needle, int from) {
    if (needle.empty()) return -1;
    const std::vector<std::string_view> lines = linesOf(text);
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < count; ++i) {
        // The double modulo brings a negative start into range too: with 5 lines, from 3 visits 3,
        // 4, 0, 1, 2, and from -1 starts at 4. With no lines the loop never runs, so nothing is
        // divided by zero.
        const int at = ((from + i) % count + count) % count;
        if (holds(lines[static_cast<std::size_t>(at)], needle)) return at;
    }
    return -1;
}

}  // namespace ui
