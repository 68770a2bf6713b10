// `vesk node` and its sub-commands against the simulator: what is printed,
// the exit status, and exactly what the head node received.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

// A JSON string literal for embedding a body in a fault description.
std::string quoted(const std::string& text) {
    // Only quotes and backslashes are escaped, so {"Vms": []} becomes "{\"Vms\": []}". A control
    // character such as a newline would pass through raw and is not allowed inside a JSON string,
    // so bodies given here must be free of them.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The compact NewVM body that `node add -n n1 -p cpu -r default -i rocky-9` sends,
// with the VM's sizing as given.
std::string newVmBody(long long cpus, long long maxMem, long long minMem, long long prefix,
                      const std::string& userData = "", long long volume = 0) {
    // Doubled braces are fmt's escape for one literal brace. Tests compare this text with the
    // received body byte for byte, so key order and the absence of spaces are part of what is
    // checked. userData goes in without escaping and must hold no quote or backslash.
    return fmt::format(R"({{"NodeName":"n1","PoolName":"cpu","ProfileName":"default","VM":{{"CPUs":{},)"
                       R"("EnableWO":false,"ImageName":"rocky-9","MaxMemory":{},"MinMemory":{},)"
                       R"("PrefixCount":{},"UserData":"{}","VolumeSize":{}}}}})",
                       cpus, maxMem, minMem, prefix, userData, volume);
}

// Just the four required names and no sizing, so a run with this list alone shows the defaults.
// Tests that need options copy the list and append to the copy.
const std::vector<std::string> kAddNames = {"node", "add", "-n", "n1", "-p", "cpu", "-r", "default", "-i", "rocky-9"};

// The second record puts LaunchTime first and has no PoolName. That tells printing in a fixed
// field order apart from echoing the answer, and shows how a missing field is handled.
const char* const kTwoNodes = R"([{"NodeName":"a1","PoolName":"cpu","LaunchTime":"2024-05-02T08:15:00Z"},)"
                              R"({"LaunchTime":"2024-05-02T09:00:00Z","NodeName":"b2"}])";

// kTwoNodes as the list prints it: record order, the empty pool name left out.
const char* const kTwoNodesPrinted = R"([
    {
        "NodeName": "a1",
        "PoolName": "cpu",
        "LaunchTime": "2024-05-02T08:15:00Z"
    },
    {
        "NodeName": "b2",
        "LaunchTime": "2024-05-02T09:00:00Z"
    }
]
)";

// googletest builds a new fixture for each test, so each one starts with its own simulator and its
// own home. No certificates are installed in that home, which is why a run that gets as far as
// resolving the server prints the http warning first.
class NodeCommand : public testing::Test {
protected:
    Sim sim = Sim::start();
    Home home;

    // Both address and port come from the environment, the port being read from the running
    // simulator at each call. The result keeps standard output and standard error apart, and the
    // tests expect warnings and failure messages on standard output.
    Outcome run(std::vector<std::string> args) {
        return vesk({.args = std::move(args),
                     .env = {{"QUARL_ADDRESS", "127.0.0.1"}, {"QUARL_PORT", std::to_string(sim.port())}},
                     .home = &home});
    }
    // Ends with its line break, so a test can put it directly in front of the output it expects.
    // The text holds only while the home has no pem file.
    std::string warning() const {
        return "Warning, no pem file found in " + home.path() + "/.vesk/ nor /etc/ssl/certs/. Defaulting to http\n";
    }
    // Answers every GET of `path` with status 200 and `body`.
    void serve(const std::string& path, const std::string& body) {
        // The body is JSON carried as a string inside the JSON of the fault, hence quoted(), which
        // supplies the surrounding quotes itself. The path is inserted as it stands.
        sim.fault(fmt::format(R"({{"method":"GET","path":"{}","status":200,"body":{}}})", path, quoted(body)));
    }
};

// ---- vesk node (list) ----

TEST_F(NodeCommand, ListPrintsTheNodesAsFourSpaceJsonInAnswerOrder) {
    sim.putData("nodes", kTwoNodes);
    // The second command line shows that a word which is no sub-command is ignored: it must give
    // the same output and the same single request.
    for (std::vector<std::string> args : {std::vector<std::string>{"node"}, {"node", "stray-word"}}) {
        // Clears the log but not the nodes, so each pass can expect exactly one request while the
        // list stays in place.
        sim.clearRequests();
        Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << args.back() << r.err;
        EXPECT_EQ(r.out, warning() + kTwoNodesPrinted) << args.back();
        auto log = sim.requests();
        // An ASSERT, because log[0] must not be read from an empty log.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].method, "GET");
        EXPECT_EQ(log[0].target, "/v1/veltro/vms");
        EXPECT_EQ(log[0].header("Accept"), "application/json");
    }
}

TEST_F(NodeCommand, ListTellsAnAbsentListFromAnEmptyOne) {
    struct Case {
        std::string body, printed;
    };
    // A missing or null list prints null, while a list that is there but empty prints []. The
    // fourth body shows that text after the first complete JSON value is not looked at, and the
    // fifth that keys match whatever their case. The simulator is not reset between cases, so each
    // new fault has to take the place of the one before.
    for (const Case& c : std::vector<Case>{
             {R"({"Vms": []})", "[]\n"},
             {"{}", "null\n"},
             {R"({"Vms": null})", "null\n"},
             {R"({"Vms": []} and then "an unclosed string)", "[]\n"},
             {R"({"vms":[{"nodename":"lower"}]})", "[\n    {\n        \"NodeName\": \"lower\"\n    }\n]\n"},
         }) {
        serve("/v1/veltro/vms", c.body);
        Outcome r = run({"node"});
        EXPECT_EQ(r.status, 0) << c.body;
        EXPECT_EQ(r.out, warning() + c.printed) << c.body;
    }
}

// One field of 10 MB of closing braces, the bytes a scan for the end of an
// element stops at most often. Decoding is linear in the answer, so this
// ends in about a second; a decoder that looked at the field again for
// every piece that arrived took minutes. No time is asserted: the test's
// time-out catches a decoder that has turned quadratic.
TEST_F(NodeCommand, ListWithOneTenMegabyteFieldDecodesWhole) {
    // 10u << 20 is 10,485,760 bytes.
    const std::string name(10u << 20, '}');
    // The short second node proves that decoding picks up at the right place after the long field.
    sim.putData("nodes", R"([{"NodeName":")" + name + R"("},{"NodeName":"after"}])");
    Outcome r = run({"node"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string printed = "[\n    {\n        \"NodeName\": \"" + name +
                                "\"\n    },\n    {\n        \"NodeName\": \"after\"\n    }\n]\n";
    // EXPECT_TRUE on a comparison instead of EXPECT_EQ, which would print both strings of 10 MB on
    // a mismatch. The message gives the two sizes instead.
    EXPECT_TRUE(r.out == warning() + printed) << "printed " << r.out.size() << " bytes, expected "
                                                << (warning() + printed).size();
}

TEST_F(NodeCommand, ListFailuresEndWithStatusOne) {
    // The body is a valid empty list, so the failure can come from the status alone: a decoder
    // that ignored the 500 would print [].
    sim.fault(R"({"method":"GET","path":"/v1/veltro/vms","status":500,"body":"{\"Vms\":[]}"})");
    Outcome refused = run({"node"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, warning() + "Failed to get node information: received error status code: 500\n");

    // Status 200 with no bytes at all is a decoding error, unlike {}, which prints null.
    serve("/v1/veltro/vms", "");
    Outcome empty = run({"node"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(empty.out.starts_with(warning() + "Failed to get node information: ")) << empty.out;
    EXPECT_TRUE(empty.out.ends_with("\n"));
    // The wording of the decoder's error is left open. Being longer than the prefix plus a line
    // break proves that some text stands between them.
    EXPECT_GT(empty.out.size(), (warning() + "Failed to get node information: \n").size()) << "no decoder error";
}

// Lists of megabytes are decoded a run of elements at a time as they arrive:
// the output, and the place an error is reported at, are those of the list
// read whole. Some names carry escapes and brackets, which runs must not be
// cut inside.
std::string bigList(int count, std::string* printed) {
    // The array and the object stay open on return, so that the caller can close them with ]} or
    // first append a faulty element.
    std::string body = R"({"Vms":[)";
    *printed = "[\n";
    for (int i = 0; i < count; ++i) {
        // With 60000 nodes this picks 61 of them, from 0 up to 59820. Their names continue with
        // \"},{\"x, which looks like the border between two elements to a scan that does not track
        // strings and escapes.
        const bool odd = i % 997 == 0;
        // Escaped quotes print back as they were sent.
        const std::string name = fmt::format("node-{:06}", i) + (odd ? "\\\"},{\\\"x" : "");
        body += fmt::format(R"({}{{"NodeName":"{}","PoolName":"pool-{}","LaunchTime":"2024-06-01T00:00:00Z"}})",
                            i ? "," : "", name, i % 7);
        *printed += fmt::format("{}    {{\n        \"NodeName\": \"{}\",\n        \"PoolName\": \"pool-{}\",\n"
                                "        \"LaunchTime\": \"2024-06-01T00:00:00Z\"\n    }}",
                                i ? ",\n" : "", name, i % 7);
    }
    *printed += "\n]\n";
    return body;
}

TEST_F(NodeCommand, ListOfMegabytesPrintsEveryNode) {
    std::string printed;
    const std::string body = bigList(60000, &printed) + "]}";
    // An ordinary element takes 82 bytes and a comma, so 60000 of them come to about 4.98 million
    // bytes against a limit of 4,194,304. A lower count or shorter fields could drop below it, and
    // the test would no longer reach the decoding in runs.
    ASSERT_GT(body.size(), std::size_t{4} << 20);  // past the size decoded in runs
    serve("/v1/veltro/vms", body);
    Outcome r = run({"node"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == warning() + printed) << "the printed list differs (" << r.out.size() << " bytes)";
}

TEST_F(NodeCommand, ListOfMegabytesReportsALateFaultWhereItLies) {
    std::string printed;
    std::string body = bigList(60000, &printed) + R"(,{"NodeName":)";
    const std::size_t column = body.size() + 1;
    body += "5}]}";
    serve("/v1/veltro/vms", body);
    Outcome r = run({"node"});
    EXPECT_EQ(r.status, 1);
    // The whole output is compared, so none of the 60000 good nodes before the fault may have been
    // printed.
    EXPECT_EQ(r.out, warning() + fmt::format("Failed to get node information: line 1, column {}: \"NodeName\": "
                                             "expected a string, found a number\n",
                                             column));
}

// Stands outside the fixture because it needs a simulator with a TLS listener and a home with
// certificates. No QUARL_PORT is given, so vesk has to reach the listener on its default port.
TEST(NodeCommandTls, ListsOverMutualTls) {
    Sim sim = Sim::start({.tls_ip = "127.0.0.15"});
    sim.putData("nodes", kTwoNodes);
    Home home;
    home.installCerts(pkiDir() + "/client.pem", pkiDir() + "/ca.crt");
    Outcome r = vesk({.args = {"node"}, .env = {{"QUARL_ADDRESS", "127.0.0.15"}}, .home = &home});
    EXPECT_EQ(r.status, 0) << r.err;
    // No warning in front: with the client files installed there is no fallback to http.
    EXPECT_EQ(r.out, kTwoNodesPrinted);
    auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "/v1/veltro/vms");
}

// ---- vesk node info ----

TEST_F(NodeCommand, InfoPrintsTheDetailsInRecordOrder) {
    // The keys are shuffled at both levels, so the expected order can only come from vesk's own
    // records. The bare node has a zero and an empty string, which are left out like missing
    // fields, while Controller and Vm are printed as {} even when nothing is in them.
    sim.putData("nodes", R"([
        {"Vm": {"Id": "vm-1", "CPUs": 4, "MaxMemory": 4096, "LaunchTime": 120000000000,
                "PrivateIpAddress": "192.168.0.9", "State": "running"},
         "Controller": {"LaunchTime": 3600000000000, "AvailabilityZone": "us-east-1a", "InstanceId": "i-0abc",
                        "InstanceType": "m5.xlarge", "PrivateIpAddress": "10.0.1.5", "NodeName": "ctl-1"},
         "LaunchTime": "2024-05-02T08:15:00Z", "PoolName": "cpu", "NodeName": "full"},
        {"NodeName": "bare", "Vm": {"CPUs": 0, "State": ""}}])");
    Outcome full = run({"node", "info", "--name", "full"});
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(full.out, warning() + R"({
    "NodeName": "full",
    "PoolName": "cpu",
    "LaunchTime": "2024-05-02T08:15:00Z",
    "Controller": {
        "NodeName": "ctl-1",
        "PrivateIpAddress": "10.0.1.5",
        "InstanceType": "m5.xlarge",
        "InstanceId": "i-0abc",
        "AvailabilityZone": "us-east-1a",
        "LaunchTime": 3600000000000
    },
    "Vm": {
        "State": "running",
        "LaunchTime": 120000000000,
        "MaxMemory": 4096,
        "CPUs": 4,
        "PrivateIpAddress": "192.168.0.9",
        "Id": "vm-1"
    }
}
)");
    Outcome bare = run({"node", "info", "-n", "bare"});
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.out, warning() + "{\n    \"NodeName\": \"bare\",\n    \"Controller\": {},\n    \"Vm\": {}\n}\n");

    auto log = sim.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, "/v1/veltro/vm/full?detailedInfo=true");
    EXPECT_EQ(log[0].header("Accept"), "application/json");
}

TEST_F(NodeCommand, InfoFailureHasNoLineEnd) {
    // No node was stored, so the simulator answers 404. The exact comparison pins the missing line
    // break, in which this message differs from the list's failure.
    Outcome r = run({"node", "info", "-n", "ghost"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, warning() + "Failed to get detailed info for node ghost: received error status code: 404");
}

// ---- vesk node add ----

TEST_F(NodeCommand, AddSendsTheDefaultsWithAllVmKeys) {
    Outcome r = run(kAddNames);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, warning() + "Call to Quarl for new node successful!\n");
    auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].target, "/v1/veltro/vm");
    // Nothing was given beyond the names, yet the zero prefix count, the empty user data and the
    // zero volume size are still sent, unlike the empty fields that printing leaves out.
    EXPECT_EQ(log[0].body, newVmBody(4, 4096, 1024, 0));
    EXPECT_EQ(log[0].header("Accept"), "application/json");
    EXPECT_EQ(log[0].header("Content-Type"), "application/json");
    // Gives the position of a header in the order received. A name that is not found gives
    // h.size(), so a missing Accept cannot pass the comparison below.
    auto at = [&](const char* name) {
        auto& h = log[0].headers;
        return std::find_if(h.begin(), h.end(), [&](const auto& kv) { return kv.first == name; }) - h.begin();
    };
    EXPECT_LT(at("Accept"), at("Content-Type")) << "Accept is set first";
}

TEST_F(NodeCommand, AddTakesEveryOptionInShortForm) {
    std::vector<std::string> args = kAddNames;
    // 0x10 must arrive as 16, so numbers are accepted in hexadecimal. The minimum memory is given
    // by its long name.
    args.insert(args.end(), {"-c", "0x10", "-m", "8192", "--minmem", "2048", "-x", "3", "-u", "aGk=", "-v", "40"});
    Outcome r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].body, newVmBody(16, 8192, 2048, 3, "aGk=", 40));
}

TEST_F(NodeCommand, AddReportsOnlyTheFirstMissingNameAndSendsNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The cases fill in one more name each time, which fixes the order of the checks: node, pool,
    // profile, image. The last one leaves out only the first name.
    for (const Case& c : std::vector<Case>{
             // The corrections come after the name checks, so no notice shows.
             {{"--minmem", "8192", "--prefix", "14"}, "nodename cannot be empty"},
             {{"-n", "n1"}, "pool name cannot be empty"},
             {{"-n", "n1", "-p", "cpu"}, "profile name cannot be empty"},
             {{"-n", "n1", "-p", "cpu", "-r", "default"}, "image name cannot be empty"},
             {{"-p", "cpu", "-r", "default", "-i", "rocky-9"}, "nodename cannot be empty"},
         }) {
        std::vector<std::string> args{"node", "add"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << c.error;
        EXPECT_EQ(r.out, warning() + "Invalid arguments: " + c.error + "\n");
    }
    // Looked at once after the loop, which covers all the runs because the log is not cleared
    // between them.
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(NodeCommand, AddCorrectsMemoryAndPrefixCountWithANotice) {
    const std::string memoryNotice = "Minimum memory cannot be greater than max memory, setting to 4096\n";
    const std::string prefixNotice = "Prefix count cannot be greater than 13, setting to 13\n";
    struct Case {
        std::vector<std::string> extra;
        std::string notices, body;
    };
    // Minimum memory is lowered to the maximum, never the maximum raised: 8192 against the default
    // 4096 sends 4096 for both. For the prefix count 13 is still allowed, 14 becomes 13, and -1
    // goes through since there is no lower bound. The last case needs both corrections, -5 being
    // greater than -10, and fixes the order of the notices.
    for (const Case& c : std::vector<Case>{
             {{"--minmem", "8192"}, memoryNotice, newVmBody(4, 4096, 4096, 0)},
             {{"--maxmem", "2048"}, "", newVmBody(4, 2048, 1024, 0)},
             {{"--prefix", "14"}, prefixNotice, newVmBody(4, 4096, 1024, 13)},
             {{"--prefix", "13"}, "", newVmBody(4, 4096, 1024, 13)},
             {{"--prefix", "-1"}, "", newVmBody(4, 4096, 1024, -1)},
             {{"--minmem", "-5", "--maxmem", "-10", "-x", "99"}, "Minimum memory cannot be greater than max memory, "
                                                                 "setting to -10\n" + prefixNotice,
              newVmBody(4, -10, -10, 13)},
         }) {
        std::vector<std::string> args = kAddNames;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // Each case adds the same node n1. Without the reset the second one would be refused with
        // 409.
        sim.reset();
        Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << c.extra[1] << r.err;
        EXPECT_EQ(r.out, warning() + c.notices + "Call to Quarl for new node successful!\n") << c.extra[1];
        auto log = sim.requests();
        ASSERT_EQ(log.size(), 1u) << c.extra[1];
        EXPECT_EQ(log[0].body, c.body);
    }
}

TEST_F(NodeCommand, AddRefusedByTheHeadNode) {
    // The first add only prepares the state. An ASSERT, since the conflict below means nothing
    // unless the node was created.
    ASSERT_EQ(run(kAddNames).status, 0);
    Outcome again = run(kAddNames);
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, warning() + "Failed to start new VM: received error status code: 409\n");
}

// ---- vesk node rm ----

TEST_F(NodeCommand, RmRemovesTheNodeWithABareDelete) {
    sim.putData("nodes", kTwoNodes);
    Outcome r = run({"node", "rm", "-n", "a1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, warning() + "Removed node a1 successfully!\n");
    auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "DELETE");
    EXPECT_EQ(log[0].target, "/v1/veltro/vm/a1");
    // std::nullopt means the header was not sent at all, which differs from one sent with an empty
    // value.
    EXPECT_EQ(log[0].header("Accept"), std::nullopt);
    EXPECT_EQ(log[0].header("Content-Type"), std::nullopt);
    EXPECT_EQ(log[0].body, "");

    // Removing the node again proves that the first call really took it away. The log was fetched
    // earlier, so this request does not disturb its count.
    Outcome gone = run({"node", "rm", "-n", "a1"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.out, warning() + "Failed to remove node: received error status code: 404\n");
}

// ---- the name checks before any request ----

TEST_F(NodeCommand, MissingNamesStopBeforeTheServerIsResolved) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // An empty name counts as no name, in both the short and the long form of the option.
    for (const Case& c : std::vector<Case>{
             {{"node", "info"}, "Must specify node name to retrieve detailed info.\n"},
             {{"node", "info", "-n", ""}, "Must specify node name to retrieve detailed info.\n"},
             {{"node", "rm"}, "Must specify node name to remove.\n"},
             {{"node", "rm", "--name", ""}, "Must specify node name to remove.\n"},
         }) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args.size();
        // No warning() here, in contrast to node add, whose name errors come after the warning.
        // These two commands check the name first.
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(NodeCommand, NameIsEscapedAsOnePathSegment) {
    // Each of the characters / ? % and space would change the meaning of the path if sent raw. The
    // name must come out as a single segment, with %d becoming %25d.
    const std::string name = "a/b?c%d e";
    sim.putData("nodes", fmt::format(R"([{{"NodeName":{}}}])", quoted(name)));
    Outcome info = run({"node", "info", "-n", name});
    EXPECT_EQ(info.status, 0) << info.out;
    Outcome rm = run({"node", "rm", "-n", name});
    EXPECT_EQ(rm.status, 0) << rm.out;
    // The message shows the name as the user typed it. Only the request target is escaped.
    EXPECT_EQ(rm.out, warning() + "Removed node a/b?c%d e successfully!\n");
    auto log = sim.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target, "/v1/veltro/vm/a%2Fb%3Fc%25d%20e?detailedInfo=true");
    EXPECT_EQ(log[1].target, "/v1/veltro/vm/a%2Fb%3Fc%25d%20e");
}

}  // namespace
}  // namespace e2e
