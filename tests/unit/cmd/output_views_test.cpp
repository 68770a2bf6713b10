// The views of records for people and scripts: ages, aligned tables cut to a
// terminal's width, names, and jq filters over the JSON rendering.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "quarl/age.h"
#include "cmd/jq_filter.h"
#include "cmd/output.h"
#include "cmd/record_tables.h"
#include "cmd/table.h"
#include "quarl/codec.h"
#include "quarl/codec_time.h"

using namespace vesk::cmd;
using quarl::ageOf;
using quarl::formatAge;
using namespace std::chrono_literals;

namespace {

// 2024-05-04T10:15:00Z
const Clock kNow = std::chrono::sys_days{std::chrono::year{2024} / 5 / 4} + 10h + 15min;

// The second launch time carries an offset: 12:14:30+02:00 is 10:14:30 UTC, 30 seconds before
// kNow, so a reader that dropped the zone would show 0s. Its blank pool gives the tables a cell to
// show as a dash and the JSON a key to leave out.
quarl::List<quarl::NodeSimpleInfo> twoNodes() {
    return quarl::Vector<quarl::NodeSimpleInfo>{
        {.NodeName = "a1", .PoolName = "cpu", .LaunchTime = "2024-05-02T08:15:00Z"},
        {.NodeName = "build-node-22", .PoolName = "", .LaunchTime = "2024-05-04T12:14:30+02:00"},
    };
}

// Smaller units are dropped, not rounded: 4 hours, 5 minutes and 59 seconds give 4h5m. A second
// unit of zero is omitted, so 60 seconds is 1m. Whole years stand alone once reached, so 400 days
// is 1y, while 364 days still counts in days. A negative age is held at 0s.
TEST(Age, TwoLargestUnits) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {-5, "0s"},        {0, "0s"},          {42, "42s"},       {60, "1m"},
        {312, "5m12s"},    {3600, "1h"},       {4 * 3600 + 5 * 60 + 59, "4h5m"},
        {86400, "1d"},     {3 * 86400 + 4 * 3600 + 59 * 60, "3d4h"}, {364 * 86400, "364d"}, {400 * 86400, "1y"}, {959 * 86400 + 21 * 3600, "2y"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatAge(c.seconds), c.text) << c.seconds;
}

TEST(Age, ReadsTheZoneAndRefusesOtherText) {
    EXPECT_EQ(ageOf("2024-05-04T10:14:00Z", kNow), "1m");
    EXPECT_EQ(ageOf("2024-05-04T12:14:30+02:00", kNow), "30s");  // 10:14:30 UTC
    EXPECT_EQ(ageOf("2024-05-04T10:16:00Z", kNow), "0s");        // ahead of the clock
    // Text that is no timestamp gives no age at all, which keeps it apart from the 0s of a time
    // ahead of the clock.
    EXPECT_EQ(ageOf("yesterday", kNow), std::nullopt);
    EXPECT_EQ(ageOf("", kNow), std::nullopt);
}

TEST(TableRender, AlignsColumnsAndNeverCutsWithoutAWidth) {
    // Cells fill the table row by row, so with three headers each three calls to cell make one
    // row. A column is as wide as its widest text plus a gap of three blanks: long-pool-name takes
    // 14 cells, so NOTE starts 17 cells after POOL.
    Table t{"NAME", "POOL", "NOTE"};
    t.cell("a");
    t.cell("long-pool-name");
    t.cell("x");
    t.cell("bb");
    t.cell("p");
    t.cell("");  // an empty last cell leaves no trailing blanks
    EXPECT_EQ(t.render({}), "NAME   POOL             NOTE\n"
                            "a      long-pool-name   x\n"
                            "bb     p\n");
}

TEST(TableRender, CutsTheWidestColumnsToFitAWidth) {
    Table t{"NAME", "DESCRIPTION"};
    t.cell("node-with-a-long-name");
    t.cell("a description that goes on and on");
    t.cell("n2");
    t.cell("short");
    // Uncut, the columns need 21 and 34 cells. With the gap of three, 13 + 3 + 13 = 29 fits in 30,
    // while fourteen each would need 31. The ellipsis counts as one of the thirteen, which leaves
    // twelve characters of text.
    const std::string text = t.render({.width = 30});
    // Both columns are narrowed to the same thirteen cells.
    EXPECT_EQ(text, "NAME            DESCRIPTION\n"
                    "node-with-a-…   a descriptio…\n"
                    "n2              short\n");
}

TEST(TableRender, EscapesControlsAndCountsWideCharacters) {
    Table t{"A", "B"};
    // Each control character becomes six visible cells, so this text takes 6 + 8 + 6 = 20, and
    // that sets the width of the column. Padding for the row of wide characters must count four
    // cells, not two characters or six bytes.
    t.cell("\x1b]0;title\x07");
    t.cell("x");
    t.cell("日本");  // two cells each
    t.cell("y");
    EXPECT_EQ(t.render({}), "A                      B\n"
                            "\\u001b]0;title\\u0007   x\n"
                            "日本                   y\n");
    // The ellipsis needs one of the four cells, and only one two-cell character fits in the three
    // left, so the result is three cells wide. Text that fits exactly, as abc does in three, is
    // not cut.
    EXPECT_EQ(cutToWidth("日本語", 4), "日…");
    EXPECT_EQ(cutToWidth("abc", 3), "abc");
}

// Characters that reorder or hide text show as escapes, so they take cells
// like any other: a cell made only of zero-width characters is cut too.
TEST(TableRender, BidiAndZeroWidthCharactersShowAsEscapesAndAreCut) {
    Table t{"NAME", "POOL"};
    std::string hidden, shown;
    for (int i = 0; i < 20; ++i) {
        hidden += "\u200b";
        shown += "\\u200b";
    }
    // Twenty invisible characters become twenty escapes of six cells, 120 in all. Measured as
    // zero-width they would never be cut, however long the row.
    t.cell(hidden);
    t.cell("pr\u202eof");
    // The blanks pad the four letters of NAME to the width of the escaped text, plus the gap of
    // three.
    EXPECT_EQ(t.render({}), "NAME" + std::string(shown.size() - 4 + 3, ' ') + "POOL\n" + shown + "   pr\\u202eof\n");
    // The pool cell takes 2 + 6 + 2 = 10 cells, and with the gap of three that leaves 17 for the
    // name. Only the name, the wider column, is cut; the pool must come out whole.
    const std::string cut = t.render({.width = 30});
    EXPECT_NE(cut.find("\\u200b\\u"), std::string::npos) << cut;
    EXPECT_NE(cut.find("…   pr\\u202eof\n"), std::string::npos) << cut;
    // Measures the bytes of the first row, between the first newline and the second.
    EXPECT_LE(cut.find('\n', cut.find('\n') + 1) - cut.find('\n') - 1, 30u + 2) << cut;  // "…" is three bytes
}

// Colour sequences take no cells: the blanks after NAME and n are the same with and without them,
// and they follow the reset, so padding is not coloured. The tone stays with the cell, and one
// table can be rendered either way. toneOf ignores letter case and gives Plain for a state it does
// not know.
TEST(TableRender, ColoursTheHeaderAndTonesOnlyWhenAsked) {
    Table t{"NAME", "STATE"};
    t.cell("n");
    t.cell("running", toneOf("Running"));
    EXPECT_EQ(t.render({.color = true}), "\x1b[1mNAME\x1b[0m   \x1b[1mSTATE\x1b[0m\n"
                                         "n      \x1b[32mrunning\x1b[0m\n");
    EXPECT_EQ(t.render({}), "NAME   STATE\nn      running\n");
    EXPECT_EQ(toneOf("FAILED"), Tone::Bad);
    EXPECT_EQ(toneOf("pending"), Tone::Warn);
    EXPECT_EQ(toneOf("whatever"), Tone::Plain);
}

TEST(RecordTables, NodeListTableWideAndNames) {
    EXPECT_EQ(recordTable(twoNodes(), false, kNow).render({}),
              "NAME            POOL   AGE\n"
              "a1              cpu    2d2h\n"
              "build-node-22   -      30s\n");
    EXPECT_EQ(recordTable(twoNodes(), true, kNow).render({}),
              "NAME            POOL   AGE    LAUNCHED\n"
              "a1              cpu    2d2h   2024-05-02T08:15:00Z\n"
              "build-node-22   -      30s    2024-05-04T12:14:30+02:00\n");
    // The names are views that own no text. Here they are compared before the temporary list goes
    // away at the end of the statement; to keep them longer, hold the list in a variable.
    EXPECT_EQ(recordNames(twoNodes()), (std::vector<std::string_view>{"a1", "build-node-22"}));
    // An absent list and an empty one both give the header alone.
    EXPECT_EQ(recordTable(quarl::List<quarl::NodeSimpleInfo>{}, false, kNow).render({}), "NAME   POOL   AGE\n");
    EXPECT_TRUE(recordNames(quarl::List<quarl::NodeSimpleInfo>{}).empty());
}

TEST(RecordTables, EveryKindHasOneRowPerRecordAndMoreColumnsWhenWide) {
    quarl::Environment prod, dev;
    prod.EnvName = "prod";
    prod.HeadAddress = "10.0.0.1";
    // The list starts out unset, so emplace makes it with two default pools, which can then be
    // named by index.
    prod.Pools.emplace(2);
    (*prod.Pools)[0].PoolName = "cpu";
    (*prod.Pools)[1].PoolName = "gpu";
    prod.Type = "slurm";
    dev.EnvName = "dev";
    quarl::Environments envs;
    envs.Environments = quarl::Vector<quarl::Environment>{prod, dev};
    // Pool names are joined by commas in one cell. The dev record has only its name set, so each
    // of its other columns shows a dash.
    EXPECT_EQ(recordTable(envs, false, kNow).render({}),
              "NAME   TYPE    POOLS     HEAD-ADDRESS\n"
              "prod   slurm   cpu,gpu   10.0.0.1\n"
              "dev    -       -         -\n");
    EXPECT_EQ(recordNames(envs), (std::vector<std::string_view>{"prod", "dev"}));

    quarl::Profile profile;
    profile.ProfileName = "default";
    profile.Status = "Ready";
    // Exactly three days before kNow, so the age has no second unit and reads 3d.
    profile.ModifiedTime = *quarl::parseRfc3339("2024-05-01T10:15:00Z");
    EXPECT_EQ(recordTable(profile, false, kNow).render({}),
              "NAME      STATUS   REGION   ZONE   MODIFIED\n"
              "default   Ready    -        -      3d\n");

    // Pairs the two renderings of one kind. The loop below compares only counts, so a new column
    // in a wide table does not break it, but a wide table that loses its extra columns or gains a
    // row does.
    struct Kind {
        Table table, wide;
    };
    quarl::NodeDetailedInfo node;
    node.NodeName = "n1";
    node.VM.State = "running";
    quarl::Image image;
    image.Name = "rocky-9";
    quarl::HeadNodeInfo head;
    head.ManagementServerVersion = "2.1";
    const quarl::CommonCertificate cert{.CommonName = "client-ca", .Validity = "1y", .Content = "abc"};
    Kind kinds[] = {
        {recordTable(node, false, kNow), recordTable(node, true, kNow)},
        {recordTable(envs, false, kNow), recordTable(envs, true, kNow)},
        {recordTable(profile, false, kNow), recordTable(profile, true, kNow)},
        {recordTable(image, false, kNow), recordTable(image, true, kNow)},
        {recordTable(head, false, kNow), recordTable(head, true, kNow)},
        {recordTable(cert, false, kNow), recordTable(cert, true, kNow)},
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(k.table.rows(), k.wide.rows());
        EXPECT_GT(k.wide.columns(), k.table.columns());
    }
    EXPECT_EQ(recordNames(node), (std::vector<std::string_view>{"n1"}));
    EXPECT_EQ(recordNames(cert), (std::vector<std::string_view>{"client-ca"}));
}

// Names are listed only when no reader could take one for two: a control
// character refuses the list, NUL-ended names carry any name but one holding
// NUL, and a terminal sees escapes for what would reorder or hide text.
TEST(Names, AreListedWholeOrRefused) {
    // A refused list leaves the output empty, even when a good name such as a1 comes first, so the
    // names must be checked before the first one is written. The NUL-ended case gives its length,
    // 3 + 10 + 4 = 17 bytes, because a string made from the bare literal would end at the first
    // NUL.
    const struct {
        std::vector<std::string_view> names;
        bool terminal, nulEnded;
        int status;
        std::string out, err;
    } cases[] = {
        {{"a1", "sp ace;$(x)", "pr\u202eof"}, false, false, 0, "a1\nsp ace;$(x)\npr\u202eof\n", ""},
        {{"a1", "pr\u202eof", "zw\u200b"}, true, false, 0, "a1\npr\\u202eof\nzw\\u200b\n", ""},
        {{"a1", "two\nnames"}, false, false, 1, "",
         "the name \"two\\nnames\" holds a control character and cannot be listed one a line; -o name0 ends each "
         "name with NUL\n"},
        {{"c1\u009b"}, true, false, 1, "", "the name \"c1\\u009b\" holds a control character and cannot be "
                                            "listed one a line; -o name0 ends each name with NUL\n"},
        {{"a1", "two\nnames", "es\x1b"}, false, true, 0, std::string("a1\0two\nnames\0es\x1b\0", 17), ""},
        {{std::string_view("nu\0l", 4)}, false, true, 1, "",
         "the name \"nu\\u0000l\" holds a control character and cannot be listed with NUL after each name\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(writeNames(out, err, c.names, c.terminal, c.nulEnded), c.status) << c.names.back();
        EXPECT_EQ(out.str(), c.out) << c.names.back();
        EXPECT_EQ(err.str(), c.err) << c.names.back();
    }
}

// Runs a filter that is expected to end with status 0 and returns what it printed. Setting visible
// asks for the terminal form, in which control characters in raw strings show as escapes.
std::string jq(const std::string& expression, const auto& value, bool visible = false) {
    auto filter = JqFilter::compile(expression);
    EXPECT_TRUE(filter) << (filter ? "" : filter.error().text());
    std::ostringstream out;
    auto end = filter->run(value, out, visible);
    EXPECT_EQ(end.status, 0) << end.message;
    return out.str();
}

TEST(Jq, PrintsStringsRawAndOtherValuesAsIndentedJson) {
    EXPECT_EQ(jq(".[].NodeName", twoNodes()), "a1\nbuild-node-22\n");
    EXPECT_EQ(jq(".[1]", twoNodes()),
              "{\n  \"NodeName\": \"build-node-22\",\n  \"LaunchTime\": \"2024-05-04T12:14:30+02:00\"\n}\n");
    EXPECT_EQ(jq("length", twoNodes()), "2\n");
    EXPECT_EQ(jq(".", quarl::List<quarl::NodeSimpleInfo>{}), "null\n");
    // Raw strings keep their bytes in a pipe and show controls as escapes on a terminal.
    quarl::List<quarl::NodeSimpleInfo> odd = quarl::Vector<quarl::NodeSimpleInfo>(1);
    (*odd)[0].NodeName = "a\x1b[2Jb\tc";
    EXPECT_EQ(jq(".[0].NodeName", odd), "a\x1b[2Jb\tc\n");
    // Only the escape character changes; the tab is kept in both forms.
    EXPECT_EQ(jq(".[0].NodeName", odd, true), "a\\u001b[2Jb\tc\n");
}

TEST(Jq, SeesTheSameKeysOrderAndOmissionsAsTheJsonRendering) {
    quarl::Profile profile;
    profile.Description = "d";
    profile.MaxControllers = 3;
    profile.ProfileName = "p";
    profile.Worker.InstanceTypes = quarl::Vector<std::string>{};  // set but empty: left out
    profile.Pellor.Reservations.emplace(1);
    (*profile.Pellor.Reservations)[0].Count = 2;
    quarl::NodeDetailedInfo node;
    node.NodeName = "n";
    node.VM.LaunchTime = {1500};
    node.VM.MaxMemory = 4096;
    quarl::Environments none;  // a list never set is null
    // tojson packs the whole input into one compact string, so one comparison with the compact
    // writer covers keys, their order and omissions. The added newline is the one the filter puts
    // after each result.
    EXPECT_EQ(jq("tojson", profile), *quarl::writeJson(profile, quarl::JsonStyle::Compact) + "\n");
    EXPECT_EQ(jq("tojson", node), *quarl::writeJson(node, quarl::JsonStyle::Compact) + "\n");
    EXPECT_EQ(jq("tojson", none), *quarl::writeJson(none, quarl::JsonStyle::Compact) + "\n");
}

TEST(Jq, CompileAndRunTimeErrorsCarryJqsMessage) {
    auto bad = JqFilter::compile(".[");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().text().find("jq: error: syntax error"), std::string::npos) << bad.error().text();
    // Compile errors end with jq's count and no newline, whereas the run-time messages below end
    // with one.
    EXPECT_TRUE(bad.error().text().ends_with("jq: 1 compile error")) << bad.error().text();

    auto unknown = JqFilter::compile("nosuchfunction(1)");
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().text().find("nosuchfunction/1 is not defined"), std::string::npos);

    // Results before the error are kept; the error is not lost as an end of results.
    auto filter = JqFilter::compile(".[] | .NodeName, error(\"stop here\")");
    ASSERT_TRUE(filter);
    std::ostringstream out;
    auto end = filter->run(twoNodes(), out);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.message, "jq: error: stop here\n");
    // The pipe binds looser than the comma, so each node gives its name and then the error. The
    // error that follows a1 ends the run before the second node is reached.
    EXPECT_EQ(out.str(), "a1\n");

    // This compiles, because only the data shows that NodeName is a string and has no keys.
    auto indexNumber = JqFilter::compile(".[0].NodeName.x");
    std::ostringstream none;
    end = indexNumber->run(twoNodes(), none);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.message, "jq: error: Cannot index string with string \"x\"\n");
}

// halt and halt_error end the run with jq's status and message; messages
// that quote hostile data show its control characters as escapes.
TEST(Jq, HaltsAndMessagesFollowJq) {
    // Status and message are independent: halt_error(0) succeeds and still leaves a message.
    // Without an argument halt_error gives 5. A string message is passed on with no newline added,
    // an object becomes compact JSON with one, and null leaves no message. After halt nothing more
    // is evaluated, so the 2 is never printed.
    const struct {
        const char* expression;
        int status;
        const char* out;
        const char* message;
    } cases[] = {
        {".[0].NodeName, halt, 2", 0, "a1\n", ""},
        {"\"x\\n\" | halt_error(0)", 0, "", "x\n"},
        {"\"bye\" | halt_error", 5, "", "bye"},
        {"{\"a\":1} | halt_error(3)", 3, "", "{\"a\":1}\n"},
        {"null | halt_error(4)", 4, "", ""},
        {"\"\\u001b[2J\\u009b\" | halt_error(1)", 1, "", "\\u001b[2J\\u009b"},
        {"\"p\\u001b[2J\" | tonumber", 1, "", "jq: error: Invalid numeric literal at line 1, column 3 (while parsing 'p\\u001b[2J')\n"},
    };
    for (const auto& c : cases) {
        auto filter = JqFilter::compile(c.expression);
        ASSERT_TRUE(filter) << c.expression;
        std::ostringstream out;
        auto end = filter->run(twoNodes(), out);
        EXPECT_EQ(end.status, c.status) << c.expression;
        EXPECT_EQ(out.str(), c.out) << c.expression;
        EXPECT_EQ(end.message, c.message) << c.expression;
    }
}

// A module that is not there is a compile error, not an abort inside libjq.
TEST(Jq, AMissingModuleIsACompileError) {
    for (const char* expression : {"include \"nosuch\"; .", "import \"nosuch\" as n; ."}) {
        auto filter = JqFilter::compile(expression);
        ASSERT_FALSE(filter) << expression;
        // Asks only that the message names the module, for both ways of loading one.
        EXPECT_NE(filter.error().text().find("nosuch"), std::string::npos) << filter.error().text();
    }
}

// The run stops at the first result that cannot be written.
TEST(Jq, StopsWhenTheOutputFails) {
    // This filter never runs out of results, so a run that ignored the failed stream would hang
    // here instead of failing a check.
    auto endless = JqFilter::compile("repeat(1)");
    ASSERT_TRUE(endless);
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(endless->run(twoNodes(), out).status, 1);
}

}  // namespace

namespace {

// With no flags the format is Json. Naming yaml twice is agreement, not conflict, and a jq
// expression goes only with json, given or by default. A refusal quotes the flag that clashed,
// --yaml or --output.
TEST(OutputChoice, FormatsYamlAndJqMustAgree) {
    struct Case {
        OutputFlags flags;
        const char* error;  // empty: accepted
        OutputFormat format = OutputFormat::Json;
    } cases[] = {
        {{}, ""},
        {{.format = "json"}, ""},
        {{.format = "wide"}, "", OutputFormat::Wide},
        {{.yaml = true}, "", OutputFormat::Yaml},
        {{.format = "yaml", .yaml = true}, "", OutputFormat::Yaml},
        {{.format = "json", .jq = ".[]"}, ""},
        {{.format = "xml"}, "unknown output format \"xml\"; valid formats are json, yaml, table, wide, name, name0"},
        {{.format = "table", .yaml = true}, "--yaml cannot be used with --output table"},
        {{.format = "name", .jq = "."}, "--jq filters the json output; it cannot be used with --output name"},
        {{.jq = ".", .yaml = true}, "--jq filters the json output; it cannot be used with --yaml"},
    };
    for (const auto& c : cases) {
        auto choice = resolveOutput(c.flags);
        // Tests the first character of the expected error, so cases that expect a refusal leave
        // the loop body here and never reach the checks of the chosen format.
        if (*c.error) {
            ASSERT_FALSE(choice) << c.flags.format;
            EXPECT_EQ(choice.error().text(), c.error);
            continue;
        }
        ASSERT_TRUE(choice) << choice.error().text();
        EXPECT_EQ(choice->format, c.format) << c.flags.format;
        // The choice holds a filter exactly when the flags gave an expression.
        EXPECT_EQ(choice->jq.has_value(), !c.flags.jq.empty());
    }
    EXPECT_EQ(checkOutputFormat("table"), std::nullopt);
    // Format names are matched with their case, and the reason returned here does not repeat the
    // word given, unlike the one from resolveOutput.
    EXPECT_EQ(checkOutputFormat("TABLE"), "unknown output format; valid formats are json, yaml, table, wide, name, name0");
}

}  // namespace
