#include <gtest/gtest.h>

#include <algorithm>

#include "tui/fuzzy.h"

namespace tui {
namespace {

TEST(FuzzyScore, RewardsWordStartsAndRunsAndPenalisesLateStarts) {
    struct Case {
        std::u32string_view pattern, text;
        std::optional<int> score;
    } cases[] = {
        {U"", U"anything", 0},
        {U"ab", U"ab", 2 + 3 + 5},           // first, word start, then a run
        {U"AB", U"xab", -1 + 5},             // case ignored; starts one late
        {U"nd", U"n-d", 2 + 3 + 3},          // a character after a separator starts a word
        {U"x", U"abcdefghijklmnx", -10},     // the late-start penalty stops at 10
        {U"é", U"ÉCOLE é", 3 - 6},           // only ASCII letters are folded
        {U"ba", U"ab", std::nullopt},        // order counts
        {U"aa", U"a", std::nullopt},         // each character is used once
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(FuzzyScore(cases[i].pattern, cases[i].text), cases[i].score) << "case " << i;
    }
}

// ASCII texts are scored as bytes and the others as code points; both must
// count positions in characters, so equal positions tie and keep their order.
TEST(FuzzyIndex, ScoresAsciiAndOtherTextsAlike) {
    std::vector<std::string_view> texts = {"ééx", "aax", "aaax", "Ää-x", "b-x"};
    FuzzyIndex index(texts);
    EXPECT_EQ(index.Rank("x"), (std::vector<int>{4, 3, 0, 1, 2}));
    EXPECT_EQ(index.Rank("X"), index.Rank("x"));
    EXPECT_EQ(index.Rank("ä"), (std::vector<int>{3}));
    EXPECT_EQ(index.Rank("äx"), (std::vector<int>{3}));
    EXPECT_EQ(index.Rank(""), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(FuzzyIndex, RanksCandidatesInAnyOrderAsTheWholeList) {
    std::vector<std::string_view> texts = {"node-01 pool-1", "node-10 pool-3", "Node-11 pool-1", "node-31 pool-1",
                                           "nöde-13 pool-3", "node-03 pool-0", "pool-13",        "node-13 pool-1"};
    FuzzyIndex index(texts);
    // Each pattern is ranked among the matches of a pattern it contains,
    // reversed so that ties come in the wrong order.
    struct Case {
        std::string_view from, pattern;
    } cases[] = {{"1", "13"}, {"n", "n1"}, {"", "pool"}, {"p", "P1"}, {"ö", "öd"}, {"z", "zz"}, {"3", "3"}};
    for (const auto& c : cases) {
        std::vector<int> candidates = index.Rank(c.from);
        std::reverse(candidates.begin(), candidates.end());
        EXPECT_EQ(index.Rank(c.pattern, candidates), index.Rank(c.pattern)) << c.pattern;
    }
}

}  // namespace
}  // namespace tui
