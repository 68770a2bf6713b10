/*
 * Typed filter text is parsed into a RowFilter, whose needle is then searched for without regard
 * to ASCII case. Parsing lowers a substring needle once, so the search folds only the row's text.
 * Narrows compares two parsed filters to tell whether the earlier result can be searched again
 * instead of all rows.
 */
#include "tui/row_filter.h"

#include <algorithm>
#include <cstring>

namespace tui {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool sameFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

RowFilter ParseRowFilter(std::string_view typed, std::span<const std::string> titles) {
    RowFilter f;
    if (typed.starts_with('!')) {
        f.negated = true;
        typed.remove_prefix(1);
    }
    // Tested before the colon, so "~a:b" is a fuzzy pattern holding a colon, not a column filter.
    if (typed.starts_with('~')) {
        typed.remove_prefix(1);
        f.needle = std::string(typed);
        f.kind = f.needle.empty() ? RowFilter::Kind::All : RowFilter::Kind::Fuzzy;
        if (f.kind == RowFilter::Kind::All) f.negated = false;
        return f;
    }
    // Only the first colon splits: with a column titled "Name", "name:a:b" searches that column
    // for "a:b". With duplicate titles the leftmost column wins.
    if (const auto colon = typed.find(':'); colon != std::string_view::npos) {
        const std::string_view name = typed.substr(0, colon);
        for (std::size_t c = 0; c < titles.size(); ++c) {
            if (!sameFolded(titles[c], name)) continue;
            f.column = static_cast<int>(c);
            typed.remove_prefix(colon + 1);
            break;
        }
    }
    f.needle = lowered(typed);
    f.kind = f.needle.empty() ? RowFilter::Kind::All : RowFilter::Kind::Substring;
    // Resetting these makes "!" and "name:" compare equal to an empty filter.
    if (f.kind == RowFilter::Kind::All) {
        f.negated = false;
        f.column = -1;
    }
    return f;
}

// The needle must already be lowered: an uppercase letter in it past the first would never match,
// as only the text is folded.
std::optional<std::size_t> FindFolded(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    if (needle.size() > text.size()) return std::nullopt;
    const char first = needle[0];
    const char upperFirst = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    const std::size_t last = text.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (text[i] != first && text[i] != upperFirst) continue;
        std::size_t k = 1;
        while (k < needle.size() && lower(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::nullopt;
}

// Going from "ab" to "abc" narrows, as does going from all columns to one. Leaving a column widens
// the search, and negation reverses the relation, so both give false.
bool Narrows(const RowFilter& prev, const RowFilter& next) {
    if (prev.kind != RowFilter::Kind::Substring || next.kind != RowFilter::Kind::Substring) return false;
    if (prev.negated || next.negated) return false;
    if (prev.column != -1 && prev.column != next.column) return false;
    return next.needle.find(prev.needle) != std::string::npos;
}

}  // namespace tui
