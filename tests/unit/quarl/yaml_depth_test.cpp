// The nesting pre-scan of YAML input: what it counts as structure, and the
// text in which brackets, quotes and "#" are no structure at all. A lexer
// that took text for a quote or a comment could hide deep flow collections
// from the scan, so the cases include such traps.

#include <gtest/gtest.h>

#include <string>

#include "quarl/yaml_depth.h"

namespace quarl::yaml {
namespace {

/// The least limit the text stays within.
std::size_t depthOf(std::string_view text) {
    std::size_t limit = 0;
    while (limit < 64 && tooDeepAt(text, limit)) ++limit;
    return limit;
}

TEST(YamlDepth, CountsBlockLevelsEntriesAndFlowCollections) {
    struct Case {
        const char* text;
        std::size_t depth;
    };
    const Case cases[] = {
        {"", 0},
        {"# only a comment\n\n", 0},
        {"a: 1\nb: 2\n", 1},
        {"a:\n  b:\n    c: 1\nd: 2\n", 3},
        {"- - - x\n", 4},
        {"? - x\n", 3},
        {"a: [1, [2, {b: 3}]]\n", 4},
        {"a: [1,\n  [2,\n [3]]]\nb: 1\n", 4},
        {"--- [[x]]\n--- y\n", 3},
        {R"({"EnvName":"demo","Pools":[{"PoolName":"cpu"}]})", 4},
        {"&a [[x]]\n", 3},
        {"a: !tag [[x]]\n", 3},
        {"{a:'b [[ '}\n", 4},      // a plain key in flow: the quote comes after "[["
        {"[a 'b [[ ']\n", 4},      // a flow indicator ends a plain scalar
        {"a: x\n  'b\nc: [[[ '\n", 4},  // "'b" goes on with the scalar; no quote opens
        {"- v\n  'x\n[[[ '\n", 4},
        {"a: b#\nc: [[x]]\n", 3},  // "#" without a blank before it is text
        {"- k: |\n    [[[\n  [[x]]\n", 4},  // the block scalar ends above the key's column
    };
    for (const Case& c : cases) EXPECT_EQ(depthOf(c.text), c.depth) << c.text;
}

TEST(YamlDepth, BracketsInTextAreNoStructure) {
    const char* cases[] = {
        "a: '[[[['\n",
        "a: \"[[\\\"[[\"\n",
        "a: 'it''s ['\n",
        "a: x[[[[\n",
        "a: don't [[[\n",
        "a: b # [[[\n",
        "a: |\n  [[[[\n  {{{\n",
        "a: >-\n  [[[[\n\n  {{{\n",
        "a: 'multi\n [[[\n line'\n",
        "a: plain\n  over [[[ lines\n",
    };
    for (const char* text : cases) EXPECT_EQ(depthOf(text), 1u) << text;
}

TEST(YamlDepth, NamesWhereTheLimitIsPassed) {
    EXPECT_EQ(tooDeepAt("a: [[[x]]]", 3), 5u);
    EXPECT_EQ(tooDeepAt("a:\n  b:\n    c: 1\n", 2), 12u);
    EXPECT_EQ(tooDeepAt("- - - x", 2), 2u);
    EXPECT_EQ(tooDeepAt("a: [[[x]]]", 4), std::nullopt);
    EXPECT_EQ(tooDeepAt("a: " + std::string(1000000, '[') + std::string(1000000, ']'), 256), 258u);
}

}  // namespace
}  // namespace quarl::yaml
