#pragma once
// The list filter's matching: the filter's characters must appear in the
// item's text in order, case ignored; closer and earlier matches rank higher.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tui {

/// How well `pattern` matches `text`, or nullopt when it does not; higher is better.
std::optional<int> FuzzyScore(std::u32string_view pattern, std::u32string_view text);

/// Indices of the `texts` that `pattern` matches, best first; equal scores keep
/// their order. An empty pattern matches everything in order.
std::vector<int> FuzzyRank(std::string_view pattern, const std::vector<std::string_view>& texts);

/// Texts folded once so that many patterns can be ranked against them without
/// decoding or folding a text again: ASCII texts are kept as bytes, the others
/// as code points.
class FuzzyIndex {
public:
    explicit FuzzyIndex(const std::vector<std::string_view>& texts);

    int size() const { return static_cast<int>(entries_.size()); }

    /// What `FuzzyRank` gives for the indexed texts.
    std::vector<int> Rank(std::string_view pattern) const;
    /// The same, scoring only `candidates` (indices, in any order), which must
    /// hold every text that `pattern` matches, such as the matches of a
    /// pattern that itself matches `pattern`.
    std::vector<int> Rank(std::string_view pattern, std::span<const int> candidates) const;

    /// A match and its score.
    struct Scored {
        int index;
        int score;
    };
    /// The texts that `pattern` matches with their scores, in index order, for
    /// callers that break ties their own way.
    std::vector<Scored> Scores(std::string_view pattern) const;
    /// The same among `candidates`, in their order (the rule of `Rank` applies).
    std::vector<Scored> Scores(std::string_view pattern, std::span<const int> candidates) const;

private:
    struct Entry {
        std::size_t offset;    ///< into `narrow_` or `wide_`
        std::uint32_t length;  ///< in bytes or code points
        bool wide;
    };
    struct Pattern;

    std::optional<int> score(const Pattern& pattern, int index) const;
    template <class Candidates>
    std::vector<Scored> scores(std::string_view pattern, const Candidates& candidates) const;
    template <class Candidates>
    std::vector<int> rank(std::string_view pattern, const Candidates& candidates) const;

    std::string narrow_;
    std::u32string wide_;
    std::vector<Entry> entries_;
};

}  // namespace tui
