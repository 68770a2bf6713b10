// JSON writing and reading of the records: omission, layout, escapes, key
// matching, null and list handling, error texts and hostile input.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "quarl/codec.h"
#include "quarl/json_writer.h"
#include "quarl/records.h"

namespace quarl {
namespace {

template <class T>
std::string compact(const T& v) {
    auto text = writeJson(v, JsonStyle::Compact);
    EXPECT_TRUE(text) << text.error().text();
    return text.value_or("");
}

template <class T>
std::string errorOf(std::string_view json) {
    T out;
    Status s = readJsonExact(json, out);
    return s ? "no error" : s.error().text();
}

TEST(JsonWrite, OmissionRules) {
    Kelto kelto;
    kelto.EnableBalloon = true;
    kelto.MTU = 9000;
    Controller withList;
    withList.SecurityGroupIds = Vector<std::string>{"sg-1"};
    Controller emptyList;
    emptyList.SecurityGroupIds.emplace();
    emptyList.InstanceTags.emplace();
    Environments listNull;
    Environments listEmpty;
    listEmpty.Environments.emplace();
    Pool pool;
    pool.VM.CPUs = 4;
    VMInfo vmInfo;
    vmInfo.LaunchTime = Duration{1500000000};

    struct Case {
        const char* rule;
        std::string got;
        const char* want;
    };
    const Case cases[] = {
        {"empty text, integer and boolean left out", compact(Kelto{}), "{}"},
        {"set values written in table order", compact(kelto), R"({"EnableBalloon":true,"MTU":9000})"},
        {"always-written texts", compact(ImageParse{}),
         R"({"Description":"","ImageId":"","ImageName":"","ImageType":"","UserData":"","User":"","UserKeyPem":""})"},
        {"always-written boolean", compact(veltroExportData{}), R"({"ExportPath":"","IncludeLogs":false})"},
        {"list with elements", compact(withList), R"({"SecurityGroupIds":["sg-1"]})"},
        {"omitted list set to no elements", compact(emptyList), "{}"},
        {"always-written list never set", compact(listNull), R"({"Environments":null})"},
        {"always-written list set to no elements", compact(listEmpty), R"({"Environments":[]})"},
        {"nested records always written", compact(Environment{}), R"({"K8s":{},"Security":{},"Slurm":{}})"},
        {"always-written nested fields", compact(pool),
         R"({"VM":{"CPUs":4,"EnableWO":false,"ImageName":"","MaxMemory":0,"MinMemory":0,"PrefixCount":0,"UserData":"","VolumeSize":0}})"},
        {"unset time written", compact(Profile{}),
         R"({"Pellor":{},"Controller":{},"ModifiedTime":"0001-01-01T00:00:00Z","MeteringList":{},"Worker":{},"Kelto":{}})"},
        {"zero duration left out", compact(VMInfo{}), "{}"},
        {"duration as nanoseconds", compact(vmInfo), R"({"LaunchTime":1500000000})"},
        {"node details", compact(NodeDetailedInfo{}), R"({"Controller":{},"Vm":{}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.rule;
}

TEST(JsonWrite, IndentedLayout) {
    NodeList list;
    list.VMs = Vector<NodeSimpleInfo>{{"n1", "p", "t"}, {"n2", "", ""}};
    EXPECT_EQ(*writeJson(list, JsonStyle::FourSpaces),
              "{\n"
              "    \"Vms\": [\n"
              "        {\n"
              "            \"NodeName\": \"n1\",\n"
              "            \"PoolName\": \"p\",\n"
              "            \"LaunchTime\": \"t\"\n"
              "        },\n"
              "        {\n"
              "            \"NodeName\": \"n2\"\n"
              "        }\n"
              "    ]\n"
              "}");

    Controller c;
    c.SecurityGroupIds = Vector<std::string>{"a", "b"};
    Profile p;
    p.Controller = c;
    p.ModifiedTime = Time{2024, 2, 29, 13, 14, 15, 500000000, 19800};
    EXPECT_EQ(*writeJson(p, JsonStyle::Tabs),
              "{\n"
              "\t\"Pellor\": {},\n"
              "\t\"Controller\": {\n"
              "\t\t\"SecurityGroupIds\": [\n"
              "\t\t\t\"a\",\n"
              "\t\t\t\"b\"\n"
              "\t\t]\n"
              "\t},\n"
              "\t\"ModifiedTime\": \"2024-02-29T13:14:15.5+05:30\",\n"
              "\t\"MeteringList\": {},\n"
              "\t\"Worker\": {},\n"
              "\t\"Kelto\": {}\n"
              "}");

    List<NodeSimpleInfo> top;
    EXPECT_EQ(*writeJson(top, JsonStyle::FourSpaces), "null");
    top.emplace();
    EXPECT_EQ(*writeJson(top, JsonStyle::FourSpaces), "[]");
    top->push_back({"n", "", ""});
    EXPECT_EQ(*writeJson(top, JsonStyle::FourSpaces), "[\n    {\n        \"NodeName\": \"n\"\n    }\n]");
    EXPECT_EQ(*writeJson(Vector<Tag>{{"k", "v"}}, JsonStyle::Compact), R"([{"Key":"k","Value":"v"}])");
}

TEST(JsonWrite, Escapes) {
    struct Case {
        std::string in;
        std::string want;
    };
    const Case cases[] = {
        {"a&b<c>d", R"("a\u0026b\u003cc\u003ed")"},
        {"q\"b\\s/", R"("q\"b\\s/")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"\u00e9\u4e2d\U0001F600", "\"\u00e9\u4e2d\U0001F600\""},
        {"\u2028x\u2029", R"("\u2028x\u2029")"},
        {"a\xff" "b", R"("a\ufffdb")"},
        {"\xe2\x82", R"("\ufffd\ufffd")"},           // cut short
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate
        {"\xc0\xaf", R"("\ufffd\ufffd")"},            // overlong
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        std::string out;
        appendJsonString(out, c.in);
        EXPECT_EQ(out, c.want);
    }
    Environment e;
    e.Description = "R&D <lab>";
    EXPECT_EQ(compact(e), R"({"Description":"R\u0026D \u003clab\u003e","K8s":{},"Security":{},"Slurm":{}})");
}

// Plain texts are copied first and checked where they lie, a block at a time
// and past their end: a special byte at any place of any length is escaped,
// and the bytes after the text (here quotes left in the reused buffer) never
// count.
TEST(JsonWrite, EscapesAtEveryPlaceOfShortAndLongTexts) {
    const std::pair<char, std::string> specials[] = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'<', "\\u003c"}, {'&', "\\u0026"}, {'\x01', "\\u0001"}, {'\xff', "\\ufffd"}};
    for (std::size_t len = 0; len <= 40; ++len) {
        std::string out(1024, '"');
        out.clear();
        appendJsonString(out, std::string(len, 'a'));
        EXPECT_EQ(out, "\"" + std::string(len, 'a') + "\"");
        for (std::size_t at = 0; at < len; ++at) {
            for (const auto& [special, escaped] : specials) {
                std::string in(len, 'a');
                in[at] = special;
                out.assign(1024, '"');
                out.clear();
                appendJsonString(out, in);
                EXPECT_EQ(out, "\"" + std::string(at, 'a') + escaped + std::string(len - at - 1, 'a') + "\"")
                    << "length " << len << ", at " << at;
            }
        }
    }
}

/// A record whose keys differ only in letter case, to show that an exact
/// match wins over a case-insensitive one.
struct TwoNames {
    std::string Upper;
    std::string Lower;
    static constexpr auto fields() {
        using namespace schema;
        return table(field<&TwoNames::Upper>("Name", omitEmpty), field<&TwoNames::Lower>("name", omitEmpty));
    }
};

TEST(JsonRead, KeyMatching) {
    struct Case {
        const char* json;
        const char* envName;
    };
    const Case cases[] = {
        {R"({"EnvName":"a"})", "a"},
        {R"({"envname":"a"})", "a"},
        {R"({"ENVNAME":"a"})", "a"},
        {R"({"EnvName":"exact","envname":"folded"})", "folded"},  // both fill the field; the last wins
        {R"({"Env_Name":"a"})", ""},
        {R"({"EnvNam":"a"})", ""},
    };
    for (const Case& c : cases) {
        Environment e;
        ASSERT_TRUE(readJsonExact(c.json, e)) << c.json;
        EXPECT_EQ(e.EnvName, c.envName) << c.json;
    }

    Profile p;
    ASSERT_TRUE(readJsonExact("{\"\u212Aelto\":{\"mtu\":1500},\"Manufacturer\":\"m\"}", p));  // Kelvin sign folds to k
    EXPECT_EQ(p.Kelto.MTU, 1500);

    TwoNames t;
    ASSERT_TRUE(readJsonExact(R"({"name":"lower","Name":"upper"})", t));
    EXPECT_EQ(t.Lower, "lower");
    EXPECT_EQ(t.Upper, "upper");
    TwoNames folded;
    ASSERT_TRUE(readJsonExact(R"({"NAME":"x"})", folded));
    EXPECT_EQ(folded.Upper, "x");  // the first field that folds equal
}

/// Reads `json` as a T and gives back one of its text fields.
template <class T>
std::function<std::string(std::string_view)> textField(std::string T::*member) {
    return [member](std::string_view json) {
        T out;
        EXPECT_TRUE(readJsonExact(json, out)) << json;
        return out.*member;
    };
}

// Exact key matching compares short keys word by word: a key that differs
// from a field's in any one byte, or runs one byte longer, must not fill it.
TEST(JsonRead, KeysOneByteOffMatchNoField) {
    struct Case {
        std::string key;
        std::function<std::string(std::string_view)> read;
    };
    const Case cases[] = {
        {"Id", textField(&Environment::Id)},
        {"EnvName", textField(&Environment::EnvName)},
        {"NodeName", textField(&NodeSimpleInfo::NodeName)},
        {"LaunchTime", textField(&NodeSimpleInfo::LaunchTime)},
        {"ManagementServerVersion", textField(&HeadNodeInfo::ManagementServerVersion)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.read("{\"" + c.key + "\":\"v\"}"), "v") << c.key;
        EXPECT_EQ(c.read("{\"" + c.key + "#\":\"v\"}"), "") << c.key;
        for (std::size_t i = 0; i < c.key.size(); ++i) {
            std::string off = c.key;
            off[i] = '#';
            EXPECT_EQ(c.read("{\"" + off + "\":\"v\"}"), "") << off;
        }
    }
}

TEST(JsonRead, UnknownKeysAreSkipped) {
    Environment e;
    ASSERT_TRUE(readJsonExact(
        R"({"Extra":{"deep":[1,{"x":[null,true]}],"s":"}]"},"EnvName":"e","More":[[],[{}]],"Pools":[{"Odd":1,"PoolSize":2}]})",
        e));
    EXPECT_EQ(e.EnvName, "e");
    ASSERT_TRUE(e.Pools);
    EXPECT_EQ((*e.Pools)[0].PoolSize, 2);
    EXPECT_EQ(compact(e), R"({"EnvName":"e","K8s":{},"Pools":[{"PoolSize":2,"VM":{"CPUs":0,"EnableWO":false,"ImageName":"","MaxMemory":0,"MinMemory":0,"PrefixCount":0,"UserData":"","VolumeSize":0}}],"Security":{},"Slurm":{}})");
}

TEST(JsonRead, NullLeavesFieldsAndListsKeepNeverSetApart) {
    Environment e;
    e.EnvName = "kept";
    e.K8s.ClusterName = "kept";
    e.Pools = Vector<Pool>{Pool{}};
    ASSERT_TRUE(readJsonExact(R"({"EnvName":null,"K8s":null,"Pools":null})", e));
    EXPECT_EQ(e.EnvName, "kept");
    EXPECT_EQ(e.K8s.ClusterName, "kept");
    EXPECT_TRUE(e.Pools);

    Environment absent;
    ASSERT_TRUE(readJsonExact("{}", absent));
    EXPECT_FALSE(absent.Pools);
    Environment empty;
    ASSERT_TRUE(readJsonExact(R"({"Pools":[]})", empty));
    ASSERT_TRUE(empty.Pools);
    EXPECT_TRUE(empty.Pools->empty());

    Controller c;
    ASSERT_TRUE(readJsonExact(R"({"SecurityGroupIds":["a",null,"b"],"InstanceTags":[null,{"Key":"k"}]})", c));
    EXPECT_EQ(*c.SecurityGroupIds, (Vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(*c.InstanceTags, (Vector<Tag>{{}, {"k", ""}}));

    List<NodeSimpleInfo> top;
    ASSERT_TRUE(readJsonExact("null", top));
    EXPECT_FALSE(top);
    ASSERT_TRUE(readJsonExact(" [ ] ", top));
    EXPECT_TRUE(top && top->empty());
}

TEST(JsonRead, ValuesOfEachKind) {
    Profile p;
    ASSERT_TRUE(readJsonExact(
        R"({"MaxControllers":-9223372036854775808,"EnableIO":true,"ModifiedTime":"2024-02-29T23:59:59.123456789-08:00","Kelto":{"MTU":9223372036854775807},"Description":"a\u0026\"\ud83d\ude00"})",
        p));
    EXPECT_EQ(p.MaxControllers, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(p.Kelto.MTU, std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(p.EnableIO);
    EXPECT_EQ(p.ModifiedTime, (Time{2024, 2, 29, 23, 59, 59, 123456789, -8 * 3600}));
    EXPECT_EQ(p.Description, "a&\"\U0001F600");

    ControllerDetailedInfo c;
    ASSERT_TRUE(readJsonExact(R"({"LaunchTime":-5})", c));
    EXPECT_EQ(c.LaunchTime.ns, -5);
}

TEST(JsonRead, ErrorTexts) {
    struct Case {
        std::string json;
        std::string want;
    };
    const Case environment[] = {
        {"{\"Pools\": [\n{\n \"PoolSize\": \"3\"}]}", R"(line 3, column 14: "PoolSize": expected an integer, found a string)"},
        {R"({"EnvName": 5})", R"(line 1, column 13: "EnvName": expected a string, found a number)"},
        {R"({"envname": true})", R"(line 1, column 13: "envname": expected a string, found a boolean)"},
        {R"({"Pools": {}})", R"(line 1, column 11: "Pools": expected an array, found an object)"},
        {R"({"Pools": [[]]})", R"(line 1, column 12: "Pools": expected an object, found an array)"},
        {R"({"K8s": []})", R"(line 1, column 9: "K8s": expected an object, found an array)"},
        {R"({"Pools":[{"PoolSize":1.5}]})", R"(line 1, column 23: "PoolSize": expected an integer, found the number 1.5)"},
        {R"({"Pools":[{"PoolSize":1e3}]})", R"(line 1, column 23: "PoolSize": expected an integer, found the number 1e3)"},
        {R"({"Pools":[{"PoolSize":9223372036854775808}]})",
         R"(line 1, column 23: "PoolSize": number 9223372036854775808 does not fit in a 64-bit integer)"},
        {R"({"Pools":[{"VM":{"EnableWO":"true"}}]})", R"(line 1, column 29: "EnableWO": expected a boolean, found a string)"},
        {"\n\n  [1]", "line 3, column 3: expected an object, found an array"},
        {R"("text")", "line 1, column 1: expected an object, found a string"},
        {"", "line 1, column 1: unexpected end of JSON input"},
        {"  \n ", "line 2, column 2: unexpected end of JSON input"},
        {R"({"EnvName":)", "line 1, column 12: unexpected end of JSON input"},
        {R"({"EnvName" "x"})", "line 1, column 12: malformed JSON: a comma, colon, key, brace or bracket is missing or out of place"},
        {R"({"EnvName":"x",})", "line 1, column 16: malformed JSON: a comma, colon, key, brace or bracket is missing or out of place"},
        {R"({"EnvName":"x":1})", "line 1, column 15: malformed JSON: a comma, colon, key, brace or bracket is missing or out of place"},
        {"{\"EnvName\":\"\u00e9\tx\"}", "line 1, column 14: control character in string"},
        {"{\"EnvName\":\"x\xff\"}", "line 1, column 14: invalid UTF-8"},
        {"{\"EnvName\":\"unclosed}", "line 1, column 12: unterminated string"},
        {R"({"EnvName":"\x"})", "line 1, column 12: invalid escape in string"},
        {R"({"EnvName":nul})", "line 1, column 12: invalid literal"},
        {"nul", "line 1, column 1: invalid literal"},
        {R"({"EnvName":"a"} {})", "line 1, column 17: unexpected content after the JSON value"},
        // Faults inside a list of records that is counted before it is read.
        {R"({"Pools":[{"PoolSize":1} {"PoolSize":2}]})", "line 1, column 26: malformed JSON: a comma, colon, key, brace or bracket is missing or out of place"},
        {R"({"Pools":[{"PoolSize":1},])", "line 1, column 27: unexpected end of JSON input"},
        {"{\"Pools\":[{\"PoolSize\":1},\n{\"PoolSize\":x}]}", "line 2, column 13: malformed JSON: a comma, colon, key, brace or bracket is missing or out of place"},
    };
    for (const Case& c : environment) EXPECT_EQ(errorOf<Environment>(c.json), c.want) << c.json;

    EXPECT_EQ(errorOf<Profile>(R"({"ModifiedTime":"yesterday"})"),
              R"(line 1, column 17: "ModifiedTime": expected an RFC 3339 time string, found "yesterday")");
    EXPECT_EQ(errorOf<Profile>(R"({"ModifiedTime":"2023-02-29T00:00:00Z"})"),
              R"(line 1, column 17: "ModifiedTime": expected an RFC 3339 time string, found "2023-02-29T00:00:00Z")");
    EXPECT_EQ(errorOf<List<Tag>>("{}"), "line 1, column 1: expected an array, found an object");
}

TEST(JsonRead, FirstValueIgnoresWhatFollows) {
    const char* inputs[] = {
        R"({"EnvName":"a"} {"EnvName":"b"})",
        R"({"EnvName":"a"} "never closed)",
        "{\"EnvName\":\"a\"}\xff\xfe",
        R"({"EnvName":"a"}]]]garbage)",
    };
    for (const char* in : inputs) {
        Environment e;
        Status s = readJsonFirst(in, e);
        ASSERT_TRUE(s) << in << ": " << s.error().text();
        EXPECT_EQ(e.EnvName, "a");
        EXPECT_FALSE(readJsonExact(in, e)) << in;
    }
    Environment e;
    EXPECT_TRUE(readJsonExact("\n {\"EnvName\":\"a\"} \r\n\t", e));
    EXPECT_EQ(readJsonFirst("", e).error().text(), "line 1, column 1: unexpected end of JSON input");
    EXPECT_FALSE(readJsonFirst(R"({"EnvName":)", e));
}

TEST(JsonRead, DeepNestingIsAnErrorNotACrash) {
    const auto start = std::chrono::steady_clock::now();
    const std::string unclosed = "{\"Unknown\":" + std::string(1000000, '[');
    EXPECT_EQ(errorOf<Environment>(unclosed), "line 1, column 1000012: unexpected end of JSON input");
    Environment e;
    EXPECT_FALSE(readJsonFirst(unclosed, e));

    const std::string balanced = "{\"Unknown\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"EnvName\":\"x\"}";
    ASSERT_TRUE(readJsonExact(balanced, e));
    EXPECT_EQ(e.EnvName, "x");

    const std::string known = "{\"Pools\":" + std::string(1000000, '[') + std::string(1000000, ']') + "}";
    EXPECT_EQ(errorOf<Environment>(known), R"(line 1, column 11: "Pools": expected an object, found an array)");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace quarl
