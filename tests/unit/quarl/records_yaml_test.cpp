// YAML writing and reading of the records: omission, layout, quoting, exact
// keys, value forms, error texts and hostile documents.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "quarl/codec.h"
#include "quarl/records.h"

namespace quarl {
namespace {

// Checks the YAML writer and reader against fixed texts, values and error messages, mostly through
// tables of cases looped over in one test. The yaml helper turns a record into text and errorOf
// turns a document into its error message, so that a case can be a plain string comparison.
// Reading fills a record passed in by the caller, which is why several tests give it a value
// first, to see what the document leaves alone. The last tests feed documents whose aliases or
// nesting would blow up if followed without a bound.
template <class T>
std::string yaml(const T& v) {
    auto text = writeYaml(v);
    EXPECT_TRUE(text) << text.error().text();
    return text.value_or("");
}

template <class T>
std::string errorOf(std::string_view text) {
    // Success gives a text of its own, so a document that is wrongly accepted shows up as a
    // readable mismatch.
    T out;
    Status s = readYaml(text, out);
    return s ? "no error" : s.error().text();
}

TEST(YamlWrite, OmissionRules) {
    Kelto kelto;
    kelto.EnableBalloon = true;
    kelto.MTU = 9000;
    Controller withList;
    withList.SecurityGroupIds = Vector<std::string>{"sg-1"};
    Controller emptyList;
    // emplace sets the list without elements, which is a different state from never set. The cases
    // below show where the written text differs between the two and where it does not.
    emptyList.SecurityGroupIds.emplace();
    Environments listNull;
    Environments listEmpty;
    listEmpty.Environments.emplace();
    Environment withK8s;
    withK8s.K8s.ClusterName = "c";
    Pool pool;
    // One value is enough to bring the nested record back, and then its always-written fields
    // appear as well, zeros and empty texts included.
    pool.VM.CPUs = 4;
    Profile timed;
    // The offset 19800 s is 5 h 30 min, written as +05:30, and 500000000 ns shortens to .5.
    timed.ModifiedTime = Time{2024, 2, 29, 13, 14, 15, 500000000, 19800};
    Profile sameInstantAsUnset;
    // 01:00 at one hour ahead is midnight UTC on 1 January of year 1. Omission therefore goes by
    // the instant, not by the separate fields.
    sameInstantAsUnset.ModifiedTime = Time{1, 1, 1, 1, 0, 0, 0, 3600};

    struct Case {
        const char* rule;
        std::string got;
        const char* want;
    };
    // The texts are produced while this array is built, so a writer failure is reported by the
    // yaml helper without the rule's name.
    const Case cases[] = {
        {"empty text, integer and boolean left out", yaml(Kelto{}), "{}\n"},
        {"set values written in table order", yaml(kelto), "EnableBalloon: true\nMTU: 9000\n"},
        {"always-written texts", yaml(ImageParse{}),
         "Description: \"\"\nImageId: \"\"\nImageName: \"\"\nImageType: \"\"\nUserData: \"\"\nUser: \"\"\nUserKeyPem: \"\"\n"},
        {"always-written boolean", yaml(veltroExportData{}), "ExportPath: \"\"\nIncludeLogs: false\n"},
        {"list with elements", yaml(withList), "SecurityGroupIds:\n    - sg-1\n"},
        {"omitted list set to no elements", yaml(emptyList), "{}\n"},
        {"always-written list never set", yaml(listNull), "Environments: []\n"},
        {"always-written list set to no elements", yaml(listEmpty), "Environments: []\n"},
        {"empty nested records left out", yaml(Environment{}), "{}\n"},
        {"nested record with something inside", yaml(withK8s), "K8s:\n    ClusterName: c\n"},
        {"always-written nested fields", yaml(pool),
         "VM:\n    CPUs: 4\n    EnableWO: false\n    ImageName: \"\"\n    MaxMemory: 0\n    MinMemory: 0\n"
         "    PrefixCount: 0\n    UserData: \"\"\n    VolumeSize: 0\n"},
        {"unset time left out", yaml(Profile{}), "{}\n"},
        {"the unset instant in another zone left out", yaml(sameInstantAsUnset), "{}\n"},
        {"time as RFC 3339", yaml(timed), "ModifiedTime: 2024-02-29T13:14:15.5+05:30\n"},
        {"always-written record", yaml(NewVM{}),
         "NodeName: \"\"\nPoolName: \"\"\nProfileName: \"\"\nVM:\n    CPUs: 0\n    EnableWO: false\n    ImageName: \"\"\n"
         "    MaxMemory: 0\n    MinMemory: 0\n    PrefixCount: 0\n    UserData: \"\"\n    VolumeSize: 0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.rule;
}

TEST(YamlWrite, NestedListsAndRecords) {
    Profile p;
    // The second tag is empty but still written as {}, because dropping a list element would
    // change the list's length.
    p.Controller.InstanceTags = Vector<Tag>{{"k", "v"}, {}};
    p.Controller.SecurityGroupIds = Vector<std::string>{"sg-1"};
    p.ProfileName = "p";
    Profiles list;
    list.Profiles = Vector<Profile>{p, Profile{}};
    // Children sit four columns in from their parent key. A key that follows a dash starts two
    // columns after it, so Controller stands at column 7 and InstanceTags at column 11.
    EXPECT_EQ(yaml(list),
              "Profiles:\n"
              "    - Controller:\n"
              "          InstanceTags:\n"
              "              - Key: k\n"
              "                Value: v\n"
              "              - {}\n"
              "          SecurityGroupIds:\n"
              "              - sg-1\n"
              "      ProfileName: p\n"
              "    - {}\n");

    // A list at the top has no key above it, so its dashes start in the first column.
    EXPECT_EQ(yaml(Vector<Tag>{{"k", "v"}}), "- Key: k\n  Value: v\n");
    EXPECT_EQ(yaml(List<Tag>{}), "[]\n");
}

TEST(YamlWrite, TextsAreQuotedOnlyWhereNeeded) {
    struct Case {
        // A std::string and not a pointer, since one row starts with a NUL byte and has to carry
        // its own length.
        std::string text;
        std::string written;
    };
    // Small differences decide the quoting. A colon matters only before a space or the end, so a:b
    // stays plain while \"a: b\" and \"a:\" are quoted; a # matters only at the start or after a
    // space. 0x has no digits and 1.2.3 has two dots, so neither is a number, but 1:20 and
    // 190:20:30.15 are base 60 numbers in YAML 1.1. A byte that is not UTF-8 becomes U+FFFD, so
    // that text alone does not survive.
    const Case cases[] = {
        // Plain scalars that read back as text under YAML 1.1 and 1.2.
        {"plain", "plain"},
        {"hello world", "hello world"},
        {"sg-0123", "sg-0123"},
        {"1.2.3", "1.2.3"},
        {"http://host:5000/a?b=c#d", "http://host:5000/a?b=c#d"},
        {"a:b a#b a,b a]b a}b", "a:b a#b a,b a]b a}b"},
        {"it's \"x\"", "it's \"x\""},
        {"-x", "-x"},
        {"~home", "~home"},
        {"0x", "0x"},
        {"yes please", "yes please"},
        {"R&D", "R&D"},
        {"\u00e9\u4e2d", "\u00e9\u4e2d"},
        // Texts that another type or another text would replace.
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"yes", "\"yes\""},
        {"No", "\"No\""},
        {"on", "\"on\""},
        {"OFF", "\"OFF\""},
        {"y", "\"y\""},
        {"True", "\"True\""},
        {"null", "\"null\""},
        {"~", "\"~\""},
        {"0", "\"0\""},
        {"-12", "\"-12\""},
        {"+1", "\"+1\""},
        {"0x1F", "\"0x1F\""},
        {"0o17", "\"0o17\""},
        {"017", "\"017\""},
        {"0b101", "\"0b101\""},
        {"1_000", "\"1_000\""},
        {"1.5", "\"1.5\""},
        {".5", "\".5\""},
        {"1e3", "\"1e3\""},
        {"-.inf", "\"-.inf\""},
        {".NaN", "\".NaN\""},
        {"1:20", "\"1:20\""},
        {"190:20:30.15", "\"190:20:30.15\""},
        {"2024-01-02", "\"2024-01-02\""},
        {"2024-1-2 3:04:05", "\"2024-1-2 3:04:05\""},
        {"2001-12-14t21:59:43.10-05:00", "\"2001-12-14t21:59:43.10-05:00\""},
        {"=", "\"=\""},
        {"<<", "\"<<\""},
        {"-", "\"-\""},
        {"- x", "\"- x\""},
        {"--- x", "\"--- x\""},
        {"...", "\"...\""},
        {"? x", "\"? x\""},
        {":x", "\":x\""},
        {"a: b", "\"a: b\""},
        {"a:", "\"a:\""},
        {"a #b", "\"a #b\""},
        {"#c", "\"#c\""},
        {"&a", "\"&a\""},
        {"*a", "\"*a\""},
        {"!t", "\"!t\""},
        {"|", "\"|\""},
        {">", "\">\""},
        {"'q'", "\"'q'\""},
        {"\"q\"", "\"\\\"q\\\"\""},
        {"%x", "\"%x\""},
        {"@x", "\"@x\""},
        {"`x", "\"`x\""},
        {"{a}", "\"{a}\""},
        {"[a]", "\"[a]\""},
        {",a", "\",a\""},
        {"two\nlines", "\"two\\nlines\""},
        {"tab\there", "\"tab\\there\""},
        {"back\\slash\r", "\"back\\\\slash\\r\""},
        {std::string("\x00\x01\x7f", 3), "\"\\0\\u0001\\u007F\""},
        {"\u0085\u2028\u2029\ufeff", "\"\\u0085\\u2028\\u2029\\uFEFF\""},
        {"bad\xff", "\"bad\uFFFD\""},
    };
    for (const Case& c : cases) {
        // Value stays empty and is left out, which makes the output a single Key line.
        Tag t{c.text, ""};
        EXPECT_EQ(yaml(t), "Key: " + c.written + "\n") << c.text;
    }
}

TEST(YamlRead, KeysMatchExactly) {
    struct Case {
        const char* text;
        const char* envName;
    };
    // An empty envName means that no key matched. Unknown keys are skipped whatever their value,
    // nested collections and aliases included. A text field takes a plain scalar as it is spelled,
    // so 123 and yes arrive as texts and not as a number and a boolean.
    const Case cases[] = {
        {"EnvName: x\n", "x"},
        {"envname: x\n", ""},
        {"ENVNAME: x\n", ""},
        {"EnvName: a\nEnvName: b\n", "b"},  // a repeated key: the last wins
        {"Unknown: {deep: [1, {x: y}]}\nEnvName: x\nOther: &a [1]\nMore: *a\n", "x"},
        {"EnvName: 123\n", "123"},
        {"EnvName: '123'\n", "123"},
        {"EnvName: yes\n", "yes"},
        {"EnvName: \"a\\tb\"\n", "a\tb"},
        {"---\nEnvName: x\n...\n", "x"},
    };
    for (const Case& c : cases) {
        Environment e;
        Status s = readYaml(c.text, e);
        ASSERT_TRUE(s) << c.text << ": " << s.error().text();
        EXPECT_EQ(e.EnvName, c.envName) << c.text;
    }
}

TEST(YamlRead, EmptyDocumentsChangeNothing) {
    // The forms are an empty text, blanks, a lone comment, a bare document marker and the two
    // spellings of null. None is an error, and the value set beforehand must survive.
    for (const char* text : {"", "   \n\n", "# only a comment\n", "---\n", "~\n", "null"}) {
        Environment e;
        e.EnvName = "kept";
        Status s = readYaml(text, e);
        ASSERT_TRUE(s) << text << ": " << s.error().text();
        EXPECT_EQ(e.EnvName, "kept");
    }
}

TEST(YamlRead, NullsAndLists) {
    Environment e;
    e.EnvName = "kept";
    // Null means no value given, so the text keeps what it had and the list stays unset. An
    // explicit [] below does set the list.
    ASSERT_TRUE(readYaml("EnvName:\nK8s: ~\nPools: null\n", e));
    EXPECT_EQ(e.EnvName, "kept");
    EXPECT_FALSE(e.Pools);

    Environment empty;
    ASSERT_TRUE(readYaml("Pools: []\n", empty));
    ASSERT_TRUE(empty.Pools);
    EXPECT_TRUE(empty.Pools->empty());

    Controller c;
    // Inside a list a null still takes its place: ~ becomes an empty text and the bare dash a
    // default Tag, so later elements keep their positions.
    ASSERT_TRUE(readYaml("SecurityGroupIds: [a, ~, 'b']\nInstanceTags:\n  -\n  - Key: k\n", c));
    EXPECT_EQ(*c.SecurityGroupIds, (Vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(*c.InstanceTags, (Vector<Tag>{{}, {"k", ""}}));
}

TEST(YamlRead, MergeKeys) {
    Environment e;
    // The keys defaults and extra match no field and only carry the anchors. Keys written in the
    // entry itself win over merged ones even when they come first, as PoolSize: 5 does in the
    // third pool. In a merge list the earlier mapping wins, so the second pool takes ProfileName
    // from *e and only PoolSize from *d.
    Status s = readYaml(
        "defaults: &d\n"
        "    PoolSize: 3\n"
        "    ProfileName: base\n"
        "extra: &e\n"
        "    ProfileName: extra\n"
        "    VM: {CPUs: 2}\n"
        "Pools:\n"
        "    - <<: *d\n"
        "      PoolName: a\n"
        "    - <<: [*e, *d]\n"
        "      PoolName: b\n"
        "    - PoolSize: 5\n"
        "      <<: *d\n"
        "      PoolName: c\n"
        "    - \"<<\": *d\n"
        "      PoolName: d\n",
        e);
    ASSERT_TRUE(s) << s.error().text();
    // Checked fatally, as is the size, because the lines below dereference the list and index four
    // pools.
    ASSERT_TRUE(e.Pools);
    ASSERT_EQ(e.Pools->size(), 4u);
    const Vector<Pool>& p = *e.Pools;
    EXPECT_EQ(p[0].PoolName + "/" + std::to_string(p[0].PoolSize) + "/" + p[0].ProfileName, "a/3/base");
    EXPECT_EQ(p[1].PoolName + "/" + std::to_string(p[1].PoolSize) + "/" + p[1].ProfileName, "b/3/extra");
    EXPECT_EQ(p[1].VM.CPUs, 2);
    EXPECT_EQ(p[2].PoolName + "/" + std::to_string(p[2].PoolSize) + "/" + p[2].ProfileName, "c/5/base");
    EXPECT_EQ(p[3].PoolName + "/" + std::to_string(p[3].PoolSize) + "/" + p[3].ProfileName, "d/0/");  // quoted: no merge

    // Column 6 is the item inside the brackets, not the list itself, so the message points at the
    // element that cannot be merged.
    EXPECT_EQ(errorOf<Pool>("<<: [text]\n"), "line 1, column 6: \"<<\": expected a mapping, found a string");
}

TEST(YamlRead, ValueForms) {
    struct IntCase {
        const char* text;
        std::int64_t want;
    };
    // A leading zero means octal with or without the o, so 017 and 0o17 both give 8 + 7 = 15. The
    // last two rows are the exact ends of the 64-bit range.
    const IntCase ints[] = {
        {"42", 42}, {"-5", -5}, {"+5", 5}, {"0x10", 16}, {"0o17", 15}, {"017", 15}, {"0b101", 5}, {"1_000", 1000},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
    };
    for (const IntCase& c : ints) {
        Kelto k;
        ASSERT_TRUE(readYaml(std::string("MTU: ") + c.text, k)) << c.text;
        EXPECT_EQ(k.MTU, c.want) << c.text;
    }

    struct BoolCase {
        const char* text;
        bool want;
    };
    const BoolCase bools[] = {{"true", true}, {"False", false}, {"yes", true}, {"No", false},
                              {"on", true},   {"OFF", false},   {"y", true},   {"N", false}};
    for (const BoolCase& c : bools) {
        Kelto k;
        // Starts from the opposite value, so a reader that left the field untouched would fail
        // every row.
        k.EnableBalloon = !c.want;
        ASSERT_TRUE(readYaml(std::string("EnableBalloon: ") + c.text, k)) << c.text;
        EXPECT_EQ(k.EnableBalloon, c.want) << c.text;
    }

    struct TimeCase {
        const char* text;
        Time want;
    };
    // A date alone means midnight, and a time without a zone counts as UTC. The zone may be hours
    // only, as in -5, and .10 is a tenth of a second, 100000000 ns. A quoted text is accepted too,
    // unlike for integers and booleans.
    const TimeCase times[] = {
        {"2002-12-14", Time{2002, 12, 14}},
        {"2001-12-14t21:59:43.10-05:00", Time{2001, 12, 14, 21, 59, 43, 100000000, -5 * 3600}},
        {"2001-12-14 21:59:43.10 -5", Time{2001, 12, 14, 21, 59, 43, 100000000, -5 * 3600}},
        {"2001-12-15T02:59:43.1Z", Time{2001, 12, 15, 2, 59, 43, 100000000, 0}},
        {"2001-12-15 2:59:43.10", Time{2001, 12, 15, 2, 59, 43, 100000000, 0}},
        {"'2024-02-29T01:02:03+01:00'", Time{2024, 2, 29, 1, 2, 3, 0, 3600}},
    };
    for (const TimeCase& c : times) {
        Profile p;
        Status s = readYaml(std::string("ModifiedTime: ") + c.text, p);
        ASSERT_TRUE(s) << c.text << ": " << s.error().text();
        EXPECT_EQ(p.ModifiedTime, c.want) << c.text;
    }
}

TEST(YamlRead, ErrorTexts) {
    struct Case {
        std::string text;
        std::string want;
    };
    const Case environment[] = {
        {"Pools:\n    - PoolSize: \"3\"\n", R"(line 2, column 17: "PoolSize": expected an integer, found a string)"},
        {"K8s: [a]\n", R"(line 1, column 6: "K8s": expected a mapping, found a sequence)"},
        {"EnvName: {a: b}\n", R"(line 1, column 10: "EnvName": expected a string, found a mapping)"},
        {"Pools: text\n", R"(line 1, column 8: "Pools": expected a sequence, found a string)"},
        {"- EnvName: x\n", "line 1, column 1: expected a mapping, found a sequence"},
        {"hello\n", "line 1, column 1: expected a mapping, found a string"},
        {"EnvName: [a\n", "line 2, column 1: end of sequence flow not found"},
    };
    for (const Case& c : environment) EXPECT_EQ(errorOf<Environment>(c.text), c.want) << c.text;

    // Quotes make a scalar a text, so 'true' is no boolean. 9223372036854775808 is one more than
    // the largest value and gets its own message, not one about the type. 2023-02-29 has the shape
    // of a timestamp but names a day that does not exist, so it too differs from a plain wrong
    // type.
    const Case profile[] = {
        {"EnableIO: maybe", R"(line 1, column 11: "EnableIO": expected a boolean, found a string)"},
        {"EnableIO: 'true'", R"(line 1, column 11: "EnableIO": expected a boolean, found a string)"},
        {"MaxControllers: 1.5", R"(line 1, column 17: "MaxControllers": expected an integer, found a float)"},
        {"MaxControllers: true", R"(line 1, column 17: "MaxControllers": expected an integer, found a boolean)"},
        {"MaxControllers: 9223372036854775808",
         R"(line 1, column 17: "MaxControllers": 9223372036854775808 does not fit in a 64-bit integer)"},
        {"ModifiedTime: tomorrow", R"(line 1, column 15: "ModifiedTime": expected a timestamp, found a string)"},
        {"ModifiedTime: 2023-02-29", R"(line 1, column 15: "ModifiedTime": 2023-02-29 is not a valid date and time)"},
    };
    for (const Case& c : profile) EXPECT_EQ(errorOf<Profile>(c.text), c.want) << c.text;
}

TEST(YamlRead, AliasExpansionIsBounded) {
    // A few kilobytes whose aliases stand for millions of decoded records.
    std::string text = "Spare: &t {Key: k, Value: v}\nSpare2: &p\n    Controller:\n        InstanceTags: [";
    // 1000 aliases to one tag here, and 1000 aliases to that profile below, stand for 1000 * 1000
    // = 1000000 tags, before their keys and values are counted.
    for (int i = 0; i < 1000; ++i) text += i ? ", *t" : "*t";
    text += "]\nProfiles: [";
    for (int i = 0; i < 1000; ++i) text += i ? ", *p" : "*p";
    text += "]\n";
    // The bound is the node count, reached long before the records are built;
    // how long that takes is the benchmarks' business, not a test's.
    const std::string error = errorOf<Profiles>(text);
    // Only part of the message is compared, which leaves its position in the text open.
    EXPECT_NE(error.find("too many nodes"), std::string::npos) << error;

    // The classic bomb under a key that no field reads costs nothing.
    std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    // Each letter holds ten aliases of the one before, so a stands for 10 texts, b for 100 and j
    // for 10000000000. Reading succeeds only if these values are skipped without being expanded.
    for (char c = 'b'; c <= 'j'; ++c) {
        laughs += std::string(1, c) + ": &" + c + " [";
        // c - 1 is an int, so it is cast back to char to be appended as a letter.
        for (int i = 0; i < 10; ++i) laughs += std::string(i ? ", *" : "*") + static_cast<char>(c - 1);
        laughs += "]\n";
    }
    // Comes last, so the reader has to get past all the skipped keys to find it.
    laughs += "EnvName: x\n";
    Environment e;
    ASSERT_TRUE(readYaml(laughs, e));
    EXPECT_EQ(e.EnvName, "x");
}

TEST(YamlRead, DeepNestingIsAnErrorNotACrash) {
    // The YAML library's depth guard ends the parse long before the stack
    // runs out; for a flow collection it has read to the end first.
    EXPECT_EQ(errorOf<Environment>("EnvName: " + std::string(100000, '[')), "line 1, column 1: nesting too deep");
    // Here the brackets are closed. The 7 characters of the key and its space plus 200000 brackets
    // make 200007, so the reported column is the one just after the end.
    EXPECT_EQ(errorOf<Environment>("Pools: " + std::string(100000, '[') + std::string(100000, ']')),
              "line 1, column 200008: nesting too deep");
}

}  // namespace
}  // namespace quarl
