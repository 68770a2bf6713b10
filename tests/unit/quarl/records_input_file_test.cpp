// Choosing JSON or YAML for an input file, and reading environments and
// profiles from files of either kind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "quarl/input_file.h"
#include "quarl/records.h"

namespace quarl {
namespace {

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(InputFile, IsJsonLooksAtTheFirstNonBlankCharacter) {
    struct Case {
        std::string data;
        bool json;
    };
    const Case cases[] = {
        {"{}", true},
        {"[1]", true},
        {" \t\r\n\v\f{", true},
        {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000{", true},
        {"\n[", true},
        {"", false},
        {" \n\t ", false},
        {"EnvName: x", false},
        {"# {comment}\n{", false},
        {"\ufeff{}", false},  // a byte-order mark is not white space
        {"\u200b{}", false},  // nor is a zero-width space
        {"\xff{", false},
        {"\"{\"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isJSON(c.data), c.json) << c.data;
}

class InputFileRead : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content) {
        std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_ = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("records-input-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(d);
        return d;
    }();
};

TEST_F(InputFileRead, JsonAndYamlFilesFillTheRecord) {
    struct Case {
        const char* content;
        const char* envName;
        const char* poolName;
    };
    const Case cases[] = {
        {"\n  {\"EnvName\":\"j\",\"Pools\":[{\"PoolName\":\"p\"}]}\n", "j", "p"},
        {"{\"envname\":\"lower\"}", "lower", ""},
        {"EnvName: y\nPools:\n    - PoolName: p\n", "y", "p"},
        {"envname: lower\n", "", ""},
        {"", "", ""},
        {"  \n\t\n", "", ""},
    };
    for (const Case& c : cases) {
        Environment e;
        Status s = ReadEnvFile(write("env", c.content), e);
        ASSERT_TRUE(s) << c.content << ": " << s.error().text();
        EXPECT_EQ(e.EnvName, c.envName) << c.content;
        EXPECT_EQ(e.Pools ? (*e.Pools)[0].PoolName : "", c.poolName) << c.content;
    }

    Profile p;
    ASSERT_TRUE(ReadProfileFile(write("profile.yaml", "ProfileName: p\nModifiedTime: 2024-05-06 07:08:09\n"), p));
    EXPECT_EQ(p.ProfileName, "p");
    EXPECT_EQ(p.ModifiedTime, (Time{2024, 5, 6, 7, 8, 9}));
}

TEST_F(InputFileRead, DecodeFailuresKeepTheDecoderErrorAsCause) {
    struct Case {
        std::string content;
        std::string cause;
    };
    const Case cases[] = {
        {"  [ {\"EnvName\": \"x\"} ]", "line 1, column 3: expected an object, found an array"},
        {"{\"EnvName\": 1}", "line 1, column 13: \"EnvName\": expected a string, found a number"},
        {"{\"EnvName\": \"x\"} trailing", "line 1, column 18: unexpected content after the JSON value"},
        {"{\"EnvName\": \"a\xff\"}", "line 1, column 15: invalid UTF-8"},
        {"EnvName: [x\n", "line 2, column 1: end of sequence flow not found"},
        {"K8s: text\n", "line 1, column 6: \"K8s\": expected a mapping, found a string"},
        // YAML is held to UTF-8 as JSON is, instead of reading U+FFFD for bad bytes.
        {"EnvName: ok\nK8s:\n  x: a\xc3(\n", "line 3, column 7: invalid UTF-8"},
        {"EnvName: \xed\xa0\x80\n", "line 1, column 10: invalid UTF-8"},  // a surrogate
        // The YAML library's own depth guard, long before the stack runs out.
        {"EnvName: " + std::string(600, '[') + std::string(600, ']'), "line 1, column 1210: nesting too deep"},
        {"Pools:\n" + repeat("- ", 600) + "x\n", "line 2, column 998: nesting too deep"},
        {"EnvName: x\n" + std::string(1 << 20, '#'), "the YAML input is 1048587 bytes long, more than the 1048576 bytes allowed"},
        // yaml-cpp would read "a\0bcdef" as another text; the file is refused instead.
        {std::string("EnvName: a\0bcdef\n", 17), "line 1, column 11: control character U+0000 is not allowed"},
        {"EnvName: \"a\x1b]0;x\x07\"\n", "line 1, column 12: control character U+001B is not allowed"},
        // 600 KB of text named 120 times stands for 72 MB.
        {"t: &t " + std::string(600000, 'x') + "\nPools: [" + repeat("{PoolName: *t}, ", 120) + "]\n",
         "line 1, column 4: the document expands to too much text (a long text named by too many aliases)"},
    };
    for (const Case& c : cases) {
        Environment e;
        Status s = ReadEnvFile(write("bad", c.content), e);
        ASSERT_FALSE(s) << c.content;
        EXPECT_EQ(s.error().text(), "failed to unmarshal data: " + c.cause);
        ASSERT_NE(s.error().cause(), nullptr);
        EXPECT_EQ(s.error().cause()->text(), c.cause);
    }
    Profile p;
    Status s = ReadProfileFile(write("bad.yaml", "ModifiedTime: soon\n"), p);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(),
              "failed to unmarshal data: line 1, column 15: \"ModifiedTime\": expected a timestamp, found a string");
}

TEST_F(InputFileRead, ReadFailuresArePassedOnUnchanged) {
    Environment e;
    const std::string missing = (dir_ / "missing.yaml").string();
    Status s = ReadEnvFile(missing, e);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), "open " + missing + ": No such file or directory");
    EXPECT_EQ(s.error().cause(), nullptr);
    Profile p;
    s = ReadProfileFile(dir_.string(), p);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), "read " + dir_.string() + ": Is a directory");
    // Read up to the limit, never whole: the device never ends.
    s = ReadEnvFile("/dev/zero", e);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), "read /dev/zero: the file is longer than the 16777216 bytes allowed");
}

}  // namespace
}  // namespace quarl
