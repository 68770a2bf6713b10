// Malformed and hostile answers and input files end to end: cut and reset
// connections, invalid UTF-8, nesting a million deep, numbers that are no
// 64-bit integers, strings of 100 MB, arrays where a record belongs, and YAML
// alias bombs. Each ends with one clear message and status 1 in bounded
// memory (the peak resident size of the vesk process, from /usr/bin/time).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "e2e/harness.h"
#include "e2e/sim_suite.h"

namespace {


// Limits are written in MiB while peakKb is in kilobytes, so a limit of 64 becomes 64 * 1024 =
// 65536 before the two are compared.
constexpr long kMiB = 1024;  // /usr/bin/time reports kilobytes
// Under AddressSanitizer every allocation carries red zones and freed memory
// waits in a quarantine, so the same program needs more room.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kRoom = 4;
#else
// The macro is set when this test is compiled, yet the factor is applied to the vesk process, so
// the limits fit only when both are built with the same sanitizer setting. With the sanitizer a
// limit of 64 MiB becomes 256 MiB.
constexpr long kRoom = 1;
#endif

// Reserves the final size first, so a million appends do not reallocate. A count of 0 gives an
// empty string.
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

std::string hex(std::string_view bytes) {
    std::string out;
    // The loop variable is unsigned so that the byte 0xff counts as 255 and prints as "ff". The
    // zero padding gives each byte exactly two digits: 0x0a becomes "0a".
    for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
    return out;
}

/// JSON-escapes text for a fault's "body" (only quotes and backslashes occur).
std::string jsonText(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

/// Whether `text` matches `pattern`, in which one "*" stands for any run of characters.
bool matches(const std::string& text, const std::string& pattern) {
    // The first star is the wildcard; a later one belongs to the tail and is compared literally.
    auto star = pattern.find('*');
    if (star == std::string::npos) return text == pattern;
    const std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
    // The length check keeps head and tail from sharing characters. Without it "aba" would match
    // "ab*ba", since it starts with "ab" and ends with "ba", although the pattern needs at least
    // four characters.
    return text.size() >= head.size() + tail.size() && text.starts_with(head) && text.ends_with(tail);
}

struct Measured {
    e2e::Outcome outcome;
    long peakKb = -1;
};

/// Runs vesk under /usr/bin/time to learn its peak resident size.
Measured measured(e2e::Run run) {
    // mkstemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/vesk-rss.XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    // Only the unique name is needed; /usr/bin/time opens the file itself.
    close(fd);
    const std::string report = pattern;
    // The figure goes to a file through -o, which keeps it out of vesk's stderr, so tests can
    // still demand that stderr is empty. The options of time end at VESK_BIN; what follows is
    // vesk's own command line.
    std::vector<std::string> args = {"-f", "%M", "-o", report, VESK_BIN};
    args.insert(args.end(), run.args.begin(), run.args.end());
    run.args = std::move(args);
    Measured m{e2e::runProgram("/usr/bin/time", run)};
    std::string text = e2e::readFile(report);
    std::remove(report.c_str());
    // The last line is the figure; a line before it reports a signal, if any.
    auto lastLine = text.substr(text.rfind('\n', text.size() - 2) + 1);
    // The search for the last line starts one character before the final newline. "Command exited
    // with non-zero status 1\n9000\n" thus yields "9000". For a single line rfind returns npos,
    // and npos + 1 wraps to 0, which takes the whole text. An empty report yields 0.
    m.peakKb = std::atol(lastLine.c_str());
    return m;
}

class HostileTest : public e2e::SimSuite {
protected:
    e2e::Run run(std::vector<std::string> args) {
        // Hides the run of SimSuite and builds on it, so each run made through this fixture gets
        // the longer timeout.
        e2e::Run r = SimSuite::run(std::move(args));
        r.timeout_s = 300;  // a 100 MB answer takes many seconds on a busy machine
        return r;
    }
    std::string withPort(std::string text) {
        // The search restarts at the beginning after each replacement and still ends, because the
        // digits of a port cannot form a new "{port}". The expected texts sit in parameter tables,
        // which do not know the simulator's port; it is filled in while the test runs.
        for (auto at = text.find("{port}"); at != std::string::npos; at = text.find("{port}"))
            text.replace(at, 6, std::to_string(sim().port()));
        return text;
    }
};


// ---- answers from the head node ------------------------------------------

struct HostileAnswer {
    // Becomes part of the test's name through the lambda at the end of the suite, so it may hold
    // only letters, digits and underscores and must be unique in its list.
    std::string name;
    std::vector<std::string> args;
    std::string path;
    // A function and not a string, so that a body of 100 MB is built when its test runs and not
    // while the table of cases is set up.
    std::function<std::string()> fault;  ///< the fault's other members, e.g. "cut_after":40
    std::string out;                     ///< after the warning; "*" matches anything, "{port}" is the port
    long peakMiB;
};

// GoogleTest finds this by the parameter's type and prints the name; otherwise it would fall back
// to dumping the bytes of the struct.
void PrintTo(const HostileAnswer& c, std::ostream* os) { *os << c.name; }

// Returns members without the enclosing braces, for a caller to place in a fault object: the body
// {"a":1} gives "status":200,"body":"{\"a\":1}".
std::string answer(const std::string& body) { return R"("status":200,"body":)" + jsonText(body); }
// Carries the body as hex digits, because bytes that are not valid UTF-8 cannot stand in the JSON
// text of the fault itself.
std::string answerBytes(const std::string& body) { return R"("status":200,"body_hex":")" + hex(body) + "\""; }

const std::size_t kDeep = 1000000;
const std::size_t kHuge = 100u << 20;

class HostileAnswers : public HostileTest, public testing::WithParamInterface<HostileAnswer> {};

TEST_P(HostileAnswers, EndWithOneClearMessageInBoundedMemory) {
    const auto& c = GetParam();
    // Joins the pieces into one object, for example
    // {"method":"GET","path":"/v1/envs","cut_after":40}. The fault must be set before vesk starts,
    // or the request would get the simulator's normal answer.
    sim().fault(R"({"method":"GET","path":")" + c.path + "\"," + c.fault() + "}");
    Measured m = measured(run(c.args));
    EXPECT_EQ(m.outcome.status, 1);
    EXPECT_TRUE(matches(m.outcome.out, warning() + withPort(c.out))) << m.outcome.out.substr(0, 2000);
    EXPECT_EQ(m.outcome.err, "");
    // An unread figure stays -1 and an unreadable one becomes 0. Both would pass the upper bound
    // below, so the measurement itself is checked first.
    EXPECT_GT(m.peakKb, 0);
    EXPECT_LT(m.peakKb, c.peakMiB * kMiB * kRoom);
}

const std::string kEnvsFailed = "Failed to unmarshal environment json data: ";

// Columns count from 1 and can be traced through the bodies. In {"Environments":[[ the list opens
// at column 17, so the first element, an array where an object belongs, is at 18. An unterminated
// string is reported at its opening quote, column 29. 18446744073709551616 is 2^64, one more than
// an unsigned 64-bit integer holds. The literal "a\xff\xfe" "b" is split because b is a hex digit
// and would otherwise join the escape.
INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileAnswers,
    testing::Values(
        HostileAnswer{"BodyCutShort", {"env", "get"}, "/v1/envs", [] { return R"("cut_after":40)"; },
                      "Failed to get environments: GET http://127.0.0.1:{port}/v1/envs: transfer closed with * bytes "
                      "remaining to read\n",
                      64},
        HostileAnswer{"ConnectionResetMidBody", {"env", "get"}, "/v1/envs",
                      [] { return R"("cut_after":40,"reset":true)"; },
                      "Failed to get environments: GET http://127.0.0.1:{port}/v1/envs: Recv failure: Connection "
                      "reset by peer\n",
                      64},
        HostileAnswer{"ConnectionClosedWithoutAnswer", {"env", "get"}, "/v1/envs", [] { return R"("close":true)"; },
                      "Failed to get environments: GET http://127.0.0.1:{port}/v1/envs: Empty reply from server\n", 64},
        HostileAnswer{"InvalidUtf8InAString", {"env", "get"}, "/v1/envs",
                      [] { return answerBytes("{\"Environments\":[{\"EnvName\":\"a\xff\xfe" "b\"}]}"); },
                      kEnvsFailed + "line 1, column 31: invalid UTF-8\n", 64},
        HostileAnswer{"ArraysNestedAMillionDeep", {"env", "get"}, "/v1/envs",
                      [] { return answer(R"({"Environments":)" + repeat("[", kDeep) + repeat("]", kDeep) + "}"); },
                      kEnvsFailed + "line 1, column 18: \"Environments\": expected an object, found an array\n", 64},
        HostileAnswer{"NodeListNestedAMillionDeep", {"node", "list"}, "/v1/veltro/vms",
                      [] { return answer(R"({"Vms":[)" + repeat("[", kDeep) + repeat("]", kDeep) + "]}"); },
                      "Failed to get node information: line 1, column 9: \"Vms\": expected an object, found an array\n",
                      64},
        HostileAnswer{"NumberBeyond64Bits", {"env", "get"}, "/v1/envs",
                      [] { return answer(R"({"Environments":[{"Pools":[{"PoolSize":18446744073709551616}]}]})"); },
                      kEnvsFailed +
                          "line 1, column 40: \"PoolSize\": number 18446744073709551616 does not fit in a 64-bit "
                          "integer\n",
                      64},
        HostileAnswer{"FractionWhereAnIntegerBelongs", {"env", "get"}, "/v1/envs",
                      [] { return answer(R"({"Environments":[{"Pools":[{"PoolSize":2.5}]}]})"); },
                      kEnvsFailed + "line 1, column 40: \"PoolSize\": expected an integer, found the number 2.5\n",
                      64},
        HostileAnswer{"TopLevelArrayForARecord", {"env", "get", "-n", "prod"}, "/v1/env/prod",
                      [] { return answer(R"([{"EnvName":"prod"}])"); },
                      kEnvsFailed + "line 1, column 1: expected an object, found an array\n", 64},
        HostileAnswer{"TopLevelArrayForANodeList", {"node", "list"}, "/v1/veltro/vms",
                      [] { return answer(R"([{"NodeName":"n1"}])"); },
                      "Failed to get node information: line 1, column 1: expected an object, found an array\n", 64},
        HostileAnswer{"HundredMegabyteStringForAnInteger", {"env", "get"}, "/v1/envs",
                      [] { return answer(R"({"Environments":[{"Pools":[{"PoolSize":")" + std::string(kHuge, 'x') + "\"}]}]}"); },
                      kEnvsFailed + "line 1, column 40: \"PoolSize\": expected an integer, found a string\n", 384},
        HostileAnswer{"HundredMegabyteStringNeverClosed", {"env", "get"}, "/v1/envs",
                      [] { return answer(R"({"Environments":[{"EnvName":")" + std::string(kHuge, 'x')); },
                      kEnvsFailed + "line 1, column 29: unterminated string\n", 384}),
    [](const auto& info) { return info.param.name; });

TEST_F(HostileTest, HundredMegabyteStringInAValidAnswerIsShownInBoundedMemory) {
    const std::string description(kHuge, 'd');
    sim().fault(R"({"method":"GET","path":"/v1/env/big",)" +
                answer(R"({"EnvName":"big","Description":")" + description + "\"}") + "}");
    Measured m = measured(run({"env", "get", "-n", "big"}));
    EXPECT_EQ(m.outcome.status, 0);
    // The answer names EnvName first, but the output starts with Description, so the order shown
    // is not that of the answer. Failure texts are cut to 300 characters to keep 100 MB out of the
    // log.
    EXPECT_TRUE(m.outcome.out.starts_with(warning() + "{\n\t\"Description\": \"ddd")) << m.outcome.out.substr(0, 300);
    // The output holds more bytes than the description alone, which rules out a shortened value.
    EXPECT_GT(m.outcome.out.size(), kHuge);
    EXPECT_LT(m.peakKb, 640 * kMiB * kRoom);
}

// Each level takes six bytes, {"a": and }, so the body is about 6 MB. Skipping must cope with the
// depth as well as the size: one stack frame per level would exhaust an ordinary stack.
TEST_F(HostileTest, ValueNestedAMillionDeepUnderAnUnknownKeyIsSkipped) {
    sim().fault(R"({"method":"GET","path":"/v1/envs",)" +
                answer(R"({"Environments":[],"X":)" + repeat(R"({"a":)", kDeep) + "1" + repeat("}", kDeep) + "}") +
                "}");
    Measured m = measured(run({"env", "get"}));
    EXPECT_EQ(m.outcome.status, 0);
    EXPECT_EQ(m.outcome.out, warning() + "{\n\t\"Environments\": []\n}\n");
    EXPECT_LT(m.peakKb, 96 * kMiB * kRoom);
}

// ---- input files -----------------------------------------------------------

/// A YAML document in which `levels` anchors each alias the one before nine times.
std::string aliasBomb(int levels) {
    // The text grows by one line per level while its meaning grows ninefold: b0 holds 9 words, b1
    // 81, and bN 9^(N+1). With 9 levels, b9 stands for 9^10 = 3486784401 words.
    std::string doc = "b0: &b0 [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    for (int i = 1; i <= levels; ++i) {
        doc += fmt::format("b{0}: &b{0} [", i);
        for (int k = 0; k < 9; ++k) doc += fmt::format("{}*b{}", k ? ", " : "", i - 1);
        doc += "]\n";
    }
    return doc;
}

struct HostileFile {
    std::string name;
    std::function<std::string()> content;
    std::string out;  ///< after the warning; "*" matches anything
    // In MiB. Cases that make the YAML library build many nodes first set a higher figure.
    long peakMiB = 64;
};

void PrintTo(const HostileFile& c, std::ostream* os) { *os << c.name; }

class HostileFiles : public HostileTest, public testing::WithParamInterface<HostileFile> {};

TEST_P(HostileFiles, AreRefusedBeforeAnyRequestInBoundedMemory) {
    const auto& c = GetParam();
    home_.writeFile("env.yaml", c.content());
    Measured m = measured(run({"env", "add", "-p", "env.yaml"}));
    EXPECT_EQ(m.outcome.status, 1);
    EXPECT_TRUE(matches(m.outcome.out,
                        warning() + "Failed to read environment input file: failed to unmarshal data: " + c.out))
        << m.outcome.out;
    EXPECT_LT(m.peakKb, c.peakMiB * kMiB * kRoom);
    // The file has to be refused before vesk contacts the head node, so the simulator must have
    // seen nothing.
    EXPECT_TRUE(sim().requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileFiles,
    testing::Values(
        HostileFile{"AliasBombInAListOfRecords", [] { return aliasBomb(9) + "EnvName: bomb\nPools: *b9\n"; },
                    "line 9, column 5: \"Pools\": expected a mapping, found a sequence\n"},
        HostileFile{"AliasBombInAText", [] { return aliasBomb(9) + "EnvName: *b9\n"; },
                    "line 10, column 5: \"EnvName\": expected a string, found a sequence\n"},
        // The YAML library's depth guard ends these; a flow collection is
        // read to its end first, about 150 bytes per byte of input.
        HostileFile{"YamlNestedHalfAMillionDeep",
                    [] { return "EnvName: " + repeat("[", kDeep / 2) + repeat("]", kDeep / 2); },
                    "line 1, column 1000010: nesting too deep\n", 320},
        HostileFile{"YamlEntriesNestedHalfAMillionDeep",
                    [] { return "Pools:\n" + repeat("- ", kDeep / 2) + "x\n"; },
                    "line 2, column 998: nesting too deep\n"},
        // A flat list costs the YAML library hundreds of bytes per element too.
        HostileFile{"YamlOfTwoMegabytes", [] { return "EnvName: [" + repeat("1,", kDeep) + "1]\n"; },
                    "the YAML input is 2000013 bytes long, more than the 1048576 bytes allowed\n"},
        HostileFile{"NulByteInYaml", [] { return std::string("EnvName: a\0bcdef\n", 17); },
                    "line 1, column 11: control character U+0000 is not allowed\n"},
        // 500 KB of text named 33,000 times would stand for 16 GB.
        HostileFile{"AliasesOfALongText",
                    [] { return "t: &t " + std::string(500000, 'x') + "\nPools: [" + repeat("{PoolName: *t},", 33000) + "]\n"; },
                    "line 1, column 4: the document expands to too much text (a long text named by too many aliases)\n",
                    256},
        HostileFile{"InvalidUtf8InYaml", [] { return "EnvName: a\xff\xfe" "b\n"; },
                    "line 1, column 11: invalid UTF-8\n"},
        HostileFile{"JsonNestedAMillionDeep",
                    [] { return R"({"EnvName":)" + repeat("[", kDeep) + repeat("]", kDeep) + "}"; },
                    "line 1, column 12: \"EnvName\": expected a string, found an array\n"}),
    [](const auto& info) { return info.param.name; });

TEST_F(HostileTest, InputFilesAreReadUpToALimitAndPipesStillWork) {
    // /dev/zero has no end and reports no useful size, so only a limit on the bytes actually read
    // can stop this run.
    Measured m = measured(run({"env", "add", "-p", "/dev/zero"}));
    EXPECT_EQ(m.outcome.status, 1);
    EXPECT_EQ(m.outcome.out, warning() + "Failed to read environment input file: read /dev/zero: the file is longer "
                                         "than the 16777216 bytes allowed\n");
    EXPECT_LT(m.peakKb, 96 * kMiB * kRoom);
    EXPECT_TRUE(sim().requests().empty());

    e2e::Run piped = run({"env", "add", "-p", "/dev/stdin"});
    piped.stdin_data = "EnvName: piped\n";
    auto outcome = e2e::vesk(piped);
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    // ASSERT and not EXPECT, because the next line indexes the first request.
    ASSERT_EQ(sim().requests().size(), 1u);
    EXPECT_EQ(sim().requests()[0].body, R"({"EnvName":"piped","K8s":{},"Security":{},"Slurm":{}})");
}

TEST_F(HostileTest, AliasBombUnderAnUnknownKeyIsNeverExpanded) {
    // With 12 levels *b12 would stand for 9^13 words, over two trillion. The command succeeds
    // within 64 MiB only if the aliases under unknown keys are left unexpanded.
    home_.writeFile("env.yaml", aliasBomb(12) + "unused: *b12\nEnvName: quiet\n");
    Measured m = measured(run({"env", "add", "-p", "env.yaml"}));
    EXPECT_EQ(m.outcome.status, 0) << m.outcome.out;
    EXPECT_EQ(m.outcome.out, warning() + "Environment added successfully\n");
    EXPECT_LT(m.peakKb, 64 * kMiB * kRoom);
    auto got = sim().requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, R"({"EnvName":"quiet","K8s":{},"Security":{},"Slurm":{}})");
}

}  // namespace
