/*
 * Matches patterns as subsequences of texts, ignoring ASCII case, and ranks the matches.
 * `FuzzyIndex` folds its texts once into two shared buffers, one of bytes for ASCII texts and one
 * of code points for the rest. A query folds its pattern for both, scores each candidate in the
 * buffer that holds it, and drops those that do not match. `FuzzyRank` builds an index for a
 * single query, while `FuzzyScore` compares one pair directly.
 */
#include "tui/fuzzy.h"

#include <algorithm>
#include <numeric>
#include <ranges>

#include "tui/text.h"

namespace tui {
namespace {

// Only A to Z are folded; other letters must match in case. One character gives one character, so
// lengths stay the same.
char32_t fold(char32_t r) { return (r >= 'A' && r <= 'Z') ? r + ('a' - 'A') : r; }

bool isSeparator(char32_t r) { return r == ' ' || r == '-' || r == '_' || r == '/' || r == '.' || r == ':'; }

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::u32string foldedRunes(std::string_view s) {
    std::u32string runes = ToRunes(s);
    for (char32_t& r : runes) r = fold(r);
    return runes;
}

constexpr int kConsecutive = 5;
constexpr int kWordStart = 3;
constexpr int kFirst = 2;

// Scores a folded pattern against a folded text. Each character is looked for
// with `find`, which is memchr for bytes, so a missing one ends the search
// after one fast pass.
template <class Char>
std::optional<int> scoreFolded(std::basic_string_view<Char> pattern, std::basic_string_view<Char> text) {
    // Takes the leftmost place for each character without trying alternatives, so the score is not
    // always the best one possible. For "fb" in "foo-bar", f at 0 earns 2 + 3 and b at 4, after
    // the separator, earns 3: 8 in all. For "ba", b costs 4 and earns 3, then a earns 5 for
    // following it: 4 in all. An empty pattern matches everything with score 0.
    constexpr std::size_t npos = std::basic_string_view<Char>::npos;
    int score = 0;
    std::size_t at = 0;
    std::size_t previous = npos;
    for (Char p : pattern) {
        at = text.find(p, at);
        if (at == npos) return std::nullopt;
        // Only the first match pays for its distance from the start, at most 10, so a late match
        // in a long text is not pushed down without limit.
        if (previous == npos) score -= static_cast<int>(std::min<std::size_t>(at, 10));
        else if (at == previous + 1) score += kConsecutive;
        if (at == 0) score += kFirst;
        if (at == 0 || isSeparator(static_cast<char32_t>(text[at - 1]))) score += kWordStart;
        // Moves past the match, so a repeated pattern character needs another occurrence in the
        // text.
        previous = at++;
    }
    return score;
}

}  // namespace

/// A pattern folded for both kinds of text; `narrow` is empty when the
/// pattern has a non-ASCII character, which no ASCII text can match.
struct FuzzyIndex::Pattern {
    std::u32string wide;
    std::string narrow;
    bool asciiOnly;

    explicit Pattern(std::string_view text) : wide(foldedRunes(text)), asciiOnly(isAscii(text)) {
        // Every character is below 0x80 here, so narrowing to bytes loses nothing.
        if (asciiOnly) narrow.assign(wide.begin(), wide.end());
    }
};

std::optional<int> FuzzyScore(std::u32string_view pattern, std::u32string_view text) {
    std::u32string p(pattern), t(text);
    for (char32_t& r : p) r = fold(r);
    for (char32_t& r : t) r = fold(r);
    return scoreFolded<char32_t>(p, t);
}

std::vector<int> FuzzyRank(std::string_view pattern, const std::vector<std::string_view>& texts) {
    return FuzzyIndex(texts).Rank(pattern);
}

FuzzyIndex::FuzzyIndex(const std::vector<std::string_view>& texts) {
    entries_.reserve(texts.size());
    for (std::string_view text : texts) {
        if (isAscii(text)) {
            // The offset is the buffer's size before the text is appended, so it must be recorded
            // first. Entries hold offsets because the buffer may move as it grows.
            entries_.push_back({narrow_.size(), static_cast<std::uint32_t>(text.size()), false});
            for (char c : text) narrow_ += static_cast<char>(fold(static_cast<char32_t>(c)));
        } else {
            std::u32string runes = foldedRunes(text);
            entries_.push_back({wide_.size(), static_cast<std::uint32_t>(runes.size()), true});
            wide_ += runes;
        }
    }
}

// `index` is used unchecked and must be the position of a text given to the constructor.
std::optional<int> FuzzyIndex::score(const Pattern& pattern, int index) const {
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    if (e.wide) return scoreFolded<char32_t>(pattern.wide, std::u32string_view(wide_).substr(e.offset, e.length));
    // Leaves before the empty `narrow` is used, which would match every text with score 0.
    if (!pattern.asciiOnly) return std::nullopt;
    return scoreFolded<char>(pattern.narrow, std::string_view(narrow_).substr(e.offset, e.length));
}

template <class Candidates>
std::vector<FuzzyIndex::Scored> FuzzyIndex::scores(std::string_view pattern, const Candidates& candidates) const {
    Pattern folded(pattern);
    std::vector<Scored> out;
    for (int i : candidates) {
        if (auto s = score(folded, i)) out.push_back({i, *s});
    }
    return out;
}

// Matches best first; equal scores in index order, whatever order the
// candidates came in.
template <class Candidates>
std::vector<int> FuzzyIndex::rank(std::string_view pattern, const Candidates& candidates) const {
    std::vector<Scored> scored = scores(pattern, candidates);
    // Breaking ties by index makes the result definite, as `std::sort` does not keep equal
    // elements in order.
    std::sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        return a.score != b.score ? a.score > b.score : a.index < b.index;
    });
    std::vector<int> out;
    out.reserve(scored.size());
    for (const Scored& s : scored) out.push_back(s.index);
    return out;
}

std::vector<FuzzyIndex::Scored> FuzzyIndex::Scores(std::string_view pattern) const {
    return scores(pattern, std::views::iota(0, size()));
}

// Scores only the given indices and returns the matches in the order given, unsorted, so a caller
// can narrow an earlier result.
std::vector<FuzzyIndex::Scored> FuzzyIndex::Scores(std::string_view pattern, std::span<const int> candidates) const {
    return scores(pattern, candidates);
}

std::vector<int> FuzzyIndex::Rank(std::string_view pattern) const {
    return rank(pattern, std::views::iota(0, size()));
}

std::vector<int> FuzzyIndex::Rank(std::string_view pattern, std::span<const int> candidates) const {
    return rank(pattern, candidates);
}

}  // namespace tui
