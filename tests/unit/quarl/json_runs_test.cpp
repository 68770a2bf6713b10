// Long lists decoded a run of elements at a time: the records and every error
// text must be those of decoding the answer whole, and bytes handed back are
// never read again (they are dropped here as soon as they are).

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "quarl/codec.h"
#include "quarl/records.h"

namespace {

std::string node(int i) {
    return "{\"NodeName\":\"node-" + std::to_string(i) + "\",\"PoolName\":\"pool-" + std::to_string(i % 3) +
           "\",\"LaunchTime\":\"2024-06-01T00:00:00Z\"}";
}

std::string nodes(int from, int to, const std::string& separator = ",") {
    std::string out;
    for (int i = from; i < to; ++i) out += (i > from ? separator : "") + node(i);
    return out;
}

template <class T = quarl::NodeList>
struct Outcome {
    bool decoded = false;
    std::string error;
    T list;
    std::vector<std::size_t> handedBack;
};

/// The answer decoded in runs sized by `sizes`, fed `piece` bytes at a time
/// as if arriving (0: all at once). The bytes the decoder is done with are
/// dropped from the front as it asks, so it cannot read them again; the
/// buffer it is given is the one it wrote into before.
template <class T = quarl::NodeList>
Outcome<T> inRuns(const std::string& answer, quarl::codec::RunSizes sizes, std::size_t piece = 0) {
    Outcome<T> o;
    quarl::codec::RunDecoder decoder(quarl::codec::topType<T>(), &o.list, sizes);
    decoder.expect(static_cast<long long>(answer.size()));
    std::string live;    // the bytes not yet dropped
    std::string buffer;  // what the decoder is given: those, then the padding
    std::size_t dropped = 0;
    auto feedUpTo = [&](std::size_t n) {
        live.append(answer, dropped + live.size(), n - dropped - live.size());
        buffer = live + std::string(64, '\0');
        const std::size_t done = decoder.feed(std::span<char>(buffer.data(), live.size()), buffer.size());
        live.assign(buffer, done, live.size() - done);
        if (done > 0) {
            dropped += done;
            o.handedBack.push_back(dropped);
        }
    };
    for (std::size_t n = piece; piece > 0 && n < answer.size(); n += piece) feedUpTo(n);
    feedUpTo(answer.size());
    buffer = live + std::string(64, '\0');
    auto st = decoder.finish(std::span<char>(buffer.data(), live.size()), buffer.size());
    o.decoded = st.has_value();
    if (!st) o.error = st.error().text();
    return o;
}

Outcome<> inRuns(const std::string& answer, std::size_t run, std::size_t piece = 0) {
    return inRuns(answer, {.from = 0, .run = run}, piece);
}

template <class T = quarl::NodeList>
Outcome<T> whole(const std::string& answer) {
    Outcome<T> o;
    auto st = quarl::readJsonFirst(answer, o.list);
    o.decoded = st.has_value();
    if (!st) o.error = st.error().text();
    return o;
}

struct Case {
    const char* name;
    std::string answer;
    bool decodes;
};

class JsonRuns : public ::testing::TestWithParam<Case> {};

TEST_P(JsonRuns, GiveTheRecordsOrTheErrorOfTheWholeAnswer) {
    const Case& c = GetParam();
    const Outcome<> expected = whole(c.answer);
    ASSERT_EQ(expected.decoded, c.decodes) << expected.error;
    for (std::size_t run : {std::size_t{1}, std::size_t{100}, std::size_t{700}}) {
        for (std::size_t piece : {std::size_t{0}, std::size_t{37}}) {
            const Outcome<> got = inRuns(c.answer, run, piece);
            EXPECT_EQ(got.decoded, expected.decoded) << "run " << run << ", piece " << piece << ": " << got.error;
            EXPECT_EQ(got.error, expected.error) << "run " << run << ", piece " << piece;
            if (expected.decoded) {
                EXPECT_EQ(got.list, expected.list) << "run " << run;
            }
        }
    }
}

const std::string kList = nodes(0, 40);

INSTANTIATE_TEST_SUITE_P(
    Answers, JsonRuns,
    ::testing::Values(
        Case{"compact", "{\"Vms\":[" + kList + "]}", true},
        Case{"indented", "{\n  \"Vms\": [\n    " + nodes(0, 40, ",\n    ") + "\n  ]\n}\n", true},
        Case{"other_keys_after", "{\"Vms\":[" + kList + "],\"Other\":[{\"a\":1},{\"b\":2}]}", true},
        Case{"list_closes_before_objects", "{\"Vms\":[" + node(1) + "],\"Other\":[{\"a\":1},{\"b\":2},{\"c\":3}]}",
             true},
        Case{"brace_in_string", "{\"Vms\":[" + nodes(0, 20) + ",{\"NodeName\":\"a},{b\"}," + nodes(20, 40) + "]}",
             true},
        Case{"later_key_replaces", "{\"Vms\":[" + kList + "],\"vms\":[" + node(99) + "]}", true},
        Case{"trailing_bytes", "{\"Vms\":[" + kList + "]} {\"x\":\"\xff", true},
        Case{"wrong_kind_late", "{\"Vms\":[" + kList + ",{\"NodeName\":5}]}", false},
        Case{"missing_comma_late", "{\"Vms\":[" + kList + ",{\"NodeName\":\"a\" \"PoolName\":\"b\"}]}", false},
        Case{"bad_utf8_late", "{\"Vms\":[" + kList + ",{\"NodeName\":\"\xc3(\"}]}", false},
        Case{"control_character_late", "{\"Vms\":[" + kList + ",{\"NodeName\":\"a\tb\"}]}", false},
        Case{"unclosed", "{\"Vms\":[" + kList + ",{\"NodeName\":\"x\"", false},
        Case{"unterminated_string", "{\"Vms\":[" + kList + ",{\"NodeName\":\"x}]}", false},
        Case{"wrong_kind_early_syntax_late",
             "{\"Vms\":[" + node(0) + ",{\"NodeName\":5}," + kList + ",{\"NodeName\" \"x\"}]}", false},
        Case{"bad_time_late", "{\"Vms\":[" + kList + ",{\"LaunchTime\":[1]}]}", false},
        Case{"newlines_before_fault", "{\"Vms\":[\n" + nodes(0, 40, ",\n") + ",\n{\"NodeName\":\n 7}]}", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The parser skips the values of unknown keys by counting brackets, and so
// lets the first object pass although a brace closes it early: counted as the
// error path counts brackets, the list ends after it, which decides whether
// the whole answer is retried as its first value alone.
TEST(JsonRunsLenientParse, ErrorPathCountsBracketsAsTheWholeAnswerWould) {
    const std::string answer =
        "{\"Environments\":[{\"Description\":\"Production "
        "cluster\",\"Env)Name\":\"prod\",\"HeadAddress\":"
        "\"10.0.0.10\",\"Xd\":\"PoolSize\":4,\"Xn\":\"defaClusterName\":"
        "\"dev-k8s\"},\"Security\":{},"
        "\"Slurm\":{},\"Type\":\"k8s\"},{\"DescripW\"},\"Security\":{},\"Slurm\":"
        "{},\"Type\":\"k8s\"},{\"DescripWWW"
        "Wy\":{},\"SlurWWW\"slurm\"}]}";
    const auto expected = whole<quarl::Environments>(answer);
    ASSERT_FALSE(expected.decoded);
    const auto got = inRuns<quarl::Environments>(answer, {.from = 0, .run = 65});
    ASSERT_FALSE(got.decoded);
    EXPECT_EQ(got.error, expected.error);
}

TEST(JsonRunsHandBack, OnlyBytesBeforeTheRunBeingDecoded) {
    const std::string answer = "{\"Vms\":[" + kList + "]}";
    const Outcome<> got = inRuns(answer, 200, 150);
    ASSERT_TRUE(got.decoded) << got.error;
    ASSERT_GT(got.handedBack.size(), 5u);
    for (std::size_t i = 1; i < got.handedBack.size(); ++i) EXPECT_GT(got.handedBack[i], got.handedBack[i - 1]);
    EXPECT_LT(got.handedBack.back(), answer.size());
    EXPECT_EQ(got.list, whole(answer).list);
}

TEST(JsonRunsHandBack, NothingBelowTheSizeThreshold) {
    const std::string answer = "{\"Vms\":[" + kList + "]}";
    const auto got = inRuns(answer, {.from = answer.size() + 1, .run = 10});
    ASSERT_TRUE(got.decoded) << got.error;
    EXPECT_TRUE(got.handedBack.empty());
    EXPECT_EQ(got.list, whole(answer).list);
}

}  // namespace
