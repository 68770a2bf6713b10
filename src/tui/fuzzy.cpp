#include "tui/fuzzy.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "tui/text.h"

namespace tui {
namespace {

char32_t fold(char32_t r) { return (r >= 'A' && r <= 'Z') ? r + ('a' - 'A') : r; }

bool isSeparator(char32_t r) { return r == ' ' || r == '-' || r == '_' || r == '/' || r == '.' || r == ':'; }

constexpr int kConsecutive = 5;
constexpr int kWordStart = 3;
constexpr int kFirst = 2;

}  // namespace

std::optional<int> FuzzyScore(std::u32string_view pattern, std::u32string_view text) {
    int score = 0;
    std::size_t at = 0;
    std::size_t previous = std::u32string_view::npos;
    std::size_t first = std::u32string_view::npos;
    for (char32_t p : pattern) {
        p = fold(p);
        while (at < text.size() && fold(text[at]) != p) ++at;
        if (at == text.size()) return std::nullopt;
        if (first == std::u32string_view::npos) first = at;
        if (previous != std::u32string_view::npos && at == previous + 1) score += kConsecutive;
        if (at == 0) score += kFirst;
        if (at == 0 || isSeparator(text[at - 1])) score += kWordStart;
        previous = at++;
    }
    if (first != std::u32string_view::npos) score -= static_cast<int>(std::min<std::size_t>(first, 10));
    return score;
}

std::vector<int> FuzzyRank(std::string_view pattern, const std::vector<std::string_view>& texts) {
    std::vector<int> out;
    if (pattern.empty()) {
        out.resize(texts.size());
        std::iota(out.begin(), out.end(), 0);
        return out;
    }
    std::u32string p = ToRunes(pattern);
    std::vector<std::pair<int, int>> scored;  // score, index
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (auto s = FuzzyScore(p, ToRunes(texts[i]))) scored.emplace_back(*s, static_cast<int>(i));
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    out.reserve(scored.size());
    for (const auto& [score, index] : scored) out.push_back(index);
    return out;
}

}  // namespace tui
