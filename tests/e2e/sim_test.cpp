// The simulator and the harness that every end-to-end test stands on.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "e2e/harness.h"

namespace e2e {
namespace {

// Keeps the list's order, so comparing with a literal vector checks the order of the objects as
// well as their names.
std::vector<std::string> names(const Json& list, const std::string& listKey, const std::string& nameKey) {
    std::vector<std::string> out;
    const Json& items = list[listKey];
    for (std::size_t i = 0; i < items.size(); ++i) out.push_back(items[i][nameKey].str());
    return out;
}

class SimTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a test may change or delete objects
    // without disturbing the next one.
    Sim sim = Sim::start();

    // A wrong status is a nonfatal failure: the test goes on and the body is parsed either way, so
    // this fits only targets that answer with JSON.
    Json get(const std::string& target, int status = 200) {
        HttpReply r = sim.http("GET", target);
        EXPECT_EQ(r.status, status) << target << ": " << r.body << r.error;
        return Json::parse(r.body);
    }
    int statusOf(const std::string& method, const std::string& target, const std::string& body = "") {
        return sim.http(method, target, body).status;
    }
};

TEST_F(SimTest, ServesTheSampleObjectsByKind) {
    EXPECT_EQ(names(get("/v1/envs"), "Environments", "EnvName"), (std::vector<std::string>{"prod", "dev", "gpu-lab"}));
    EXPECT_EQ(names(get("/v1/profiles"), "Profiles", "ProfileName"),
              (std::vector<std::string>{"default", "gpu-workers"}));
    EXPECT_EQ(names(get("/v1/images"), "Images", "ImageName"), (std::vector<std::string>{"rocky-9", "ubuntu-22"}));
    Json nodes = get("/v1/veltro/vms");
    EXPECT_EQ(names(nodes, "Vms", "NodeName"), (std::vector<std::string>{"node-a1", "node-a2", "gpu-1"}));
    // List entries hold just these three keys, in this order; the controller and machine details
    // come from the single-node call below.
    EXPECT_EQ(nodes["Vms"][0].keys(), (std::vector<std::string>{"NodeName", "PoolName", "LaunchTime"}));

    Json node = get("/v1/veltro/vm/gpu-1?detailedInfo=true");
    EXPECT_EQ(node["Controller"]["InstanceType"].str(), "m5.xlarge");
    EXPECT_EQ(node["Vm"]["CPUs"].integer(), 8);
    EXPECT_EQ(get("/v1/veltro/info")["Manifest"]["tesselVersion"].str(), "1.8.0");
    EXPECT_EQ(get("/v1/veltro/certificate/client-ca")["Content"].str(), "");
    // In the query %20 decodes to a blank and %2B to a plus, so al%20ice%2Bbob comes back as "al
    // ice+bob".
    Json cert = get("/v1/veltro/certificate/client?commonName=al%20ice%2Bbob");
    EXPECT_EQ(cert["CommonName"].str(), "al ice+bob");
    // Eight base64 characters carry 48 bits, so this compares only the first six bytes of the
    // content.
    EXPECT_EQ(cert["Content"].str().substr(0, 8), "LS0tLS1C");  // base64 of "-----BEGIN"
}

TEST(Sim, StartsEmptyWithoutSeedAndGeneratesSyntheticObjects) {
    Sim sim = Sim::start({.seed = false, .extra_args = {"--nodes", "1000", "--envs", "3"}});
    Json nodes = Json::parse(sim.http("GET", "/v1/veltro/vms").body);
    EXPECT_EQ(nodes["Vms"].size(), 1000u);
    EXPECT_EQ(Json::parse(sim.http("GET", "/v1/envs").body)["Environments"].size(), 3u);
    // Comparing the raw text pins down that an empty kind is sent as an empty array, not as null
    // or a missing key.
    EXPECT_EQ(sim.http("GET", "/v1/profiles").body, R"({"Profiles":[]})");
    // Generated names pad the number to six digits; 500 lies inside the range whether counting
    // starts at 0 or 1.
    EXPECT_EQ(sim.http("GET", "/v1/veltro/vm/node-000500?detailedInfo=true").status, 200);
}

TEST_F(SimTest, NamesInThePathArePercentDecodedSegments) {
    // These names hold what would upset a path: a separator, a parent directory step, a blank, and
    // the query, fragment and percent marks. They travel in a JSON body here, so they need
    // percent-encoding only in the lookups below.
    for (std::string name : {"a/b", "..", "sp ace", "q?x#y%"}) {
        ASSERT_EQ(statusOf("POST", "/v1/env", R"({"EnvName":")" + name + R"("})"), 201) << name;
    }
    EXPECT_EQ(get("/v1/env/a%2Fb")["EnvName"].str(), "a/b");
    // ".." has to stay an ordinary name: if either side resolved it as a directory step, the
    // request would no longer reach this object.
    EXPECT_EQ(get("/v1/env/..")["EnvName"].str(), "..");
    EXPECT_EQ(get("/v1/env/sp%20ace")["EnvName"].str(), "sp ace");
    EXPECT_EQ(get("/v1/env/q%3Fx%23y%25")["EnvName"].str(), "q?x#y%");
    // A bare slash splits the name into two segments, so the lookup fails although an environment
    // called a/b exists by now.
    EXPECT_EQ(statusOf("GET", "/v1/env/a/b"), 404);
    EXPECT_EQ(statusOf("GET", "/v1/env/sp+ace"), 404);  // "+" is a blank only in the query
    // %zz is no valid escape, so the request itself is rejected with 400 instead of the 404 for an
    // unknown name.
    EXPECT_EQ(statusOf("GET", "/v1/env/%zz"), 400);
    EXPECT_EQ(statusOf("DELETE", "/v1/veltro/vm/"), 404);
}

TEST_F(SimTest, ResourceCallsAnswerAsTheHeadNodeDoes) {
    struct Case {
        std::string method, target, body;
        int status;
    };
    // The cases run from top to bottom on one simulator and build on each other, so their order
    // matters. The forced update sets gpu-workers to "ready", which lets the plain update after it
    // pass; n9 is created before its duplicate gives 409; gpu-lab and node-a1 are deleted before
    // the lookups that expect 404.
    const Case cases[] = {
        {"POST", "/v1/env", R"({"EnvName":"prod"})", 409},
        {"POST", "/v1/env", R"({"Description":"no name"})", 400},
        {"POST", "/v1/env", "not json", 400},
        {"POST", "/v1/env", R"({"EnvName":"x"} trailing)", 400},
        {"POST", "/v1/image", R"({"ImageName":"x"})", 405},
        {"PUT", "/v1/env", R"({"EnvName":"nope"})", 404},
        {"PUT", "/v1/env", R"({"EnvName":"dev","Description":"changed"})", 200},
        {"PUT", "/v1/profile", R"({"ProfileName":"gpu-workers"})", 405},
        {"PUT", "/v1/profile?force=true", R"({"ProfileName":"gpu-workers","Status":"ready"})", 200},
        {"PUT", "/v1/profile", R"({"ProfileName":"gpu-workers"})", 200},  // no longer busy
        {"PUT", "/v1/image", R"({"Id":"img-0001","ImageName":"rocky-9.3"})", 200},  // rename by id
        {"DELETE", "/v1/profile/nope", "", 404},
        {"DELETE", "/v1/env/gpu-lab", "", 200},
        {"GET", "/v1/env/gpu-lab", "", 404},
        {"POST", "/v1/veltro/vm", R"({"NodeName":"n9","PoolName":"cpu","VM":{"CPUs":2,"MaxMemory":4096}})", 201},
        {"POST", "/v1/veltro/vm", R"({"NodeName":"n9"})", 409},
        {"DELETE", "/v1/veltro/vm/node-a1", "", 200},
        {"GET", "/v1/veltro/vm/node-a1?detailedInfo=true", "", 404},
        {"GET", "/v1/veltro/certificate/client", "", 400},
        {"GET", "/v1/veltro/download/tar", "", 404},
        {"GET", "/v2/envs", "", 404},
        {"DELETE", "/v1/envs", "", 405},
    };
    for (const auto& c : cases) {
        HttpReply r = sim.http(c.method, c.target, c.body);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << " " << c.body << " -> " << r.body;
        // Whatever the reason for a refusal, its body must be JSON with an "error" key.
        if (r.status >= 400) {
            EXPECT_TRUE(Json::parse(r.body).has("error")) << r.body;
        }
    }
    // The table checks statuses only; the reads from here on show that the accepted changes were
    // stored.
    EXPECT_EQ(get("/v1/env/dev")["Description"].str(), "changed");
    // The update found the image by its Id, so the new name leads to the same Id and the old name
    // is gone.
    EXPECT_EQ(get("/v1/image/rocky-9.3")["Id"].str(), "img-0001");
    EXPECT_EQ(statusOf("GET", "/v1/image/rocky-9"), 404);
    // The machine data was sent under the key "VM" but is read back under "Vm".
    Json node = get("/v1/veltro/vm/n9?detailedInfo=true");
    EXPECT_EQ(node["Vm"]["MaxMemory"].integer(), 4096);
    EXPECT_EQ(node["PoolName"].str(), "cpu");
}

TEST_F(SimTest, ParseJobRunsForTheConfiguredTimeThenAddsTheImage) {
    // The two checks that expect a running job must finish within these 300 ms; the 400 ms sleep
    // then passes the job's end with 100 ms to spare.
    sim.config(R"({"job_ms":300})");
    HttpReply started = sim.http("POST", "/v1/veltro/parse", R"({"ImageName":"alma","ImageId":"ami-9","Description":"d"})");
    ASSERT_LT(started.status, 400);
    std::string id = Json::parse(started.body)["JobId"].str();
    EXPECT_EQ(statusOf("GET", "/v1/veltro/task/" + id), 202);
    EXPECT_EQ(statusOf("GET", "/v1/image/alma"), 404);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(statusOf("GET", "/v1/veltro/task/" + id), 200);
    EXPECT_EQ(get("/v1/image/alma")["ImageId"].str(), "ami-9");
    EXPECT_EQ(statusOf("GET", "/v1/veltro/task/no-such-job"), 404);

    sim.config(R"({"job_ms":0})");
    // This body has no ImageId or Description. The POST still returns a JobId, and the failure
    // shows when the task is polled.
    std::string bad = Json::parse(sim.http("POST", "/v1/veltro/parse", R"({"ImageName":"x"})").body)["JobId"].str();
    EXPECT_EQ(statusOf("GET", "/v1/veltro/task/" + bad), 400);
    EXPECT_NE(bad, id);
}

TEST_F(SimTest, ExportJobWritesAnArchiveThatTarCanList) {
    // With no running time the first poll already finds the job finished, so the loop needs no
    // sleep.
    sim.config(R"({"job_ms":0})");
    Home scratch;
    for (bool logs : {false, true}) {
        std::string path = scratch.path() + (logs ? "/with-logs.tgz" : "/plain.tgz");
        std::string body = R"({"ExportPath":")" + path + R"(","IncludeLogs":)" + (logs ? "true" : "false") + "}";
        std::string id = Json::parse(sim.http("POST", "/v1/veltro/export", body).body)["JobId"].str();
        // A failed job stops the test here, before tar is run on an archive that may not exist.
        ASSERT_EQ(statusOf("GET", "/v1/veltro/task/" + id), 200);
        Outcome listing = runProgram("tar", {.args = {"tzf", path}});
        ASSERT_EQ(listing.status, 0) << listing.err;
        EXPECT_NE(listing.out.find("veltro-export/environments.json\n"), std::string::npos) << listing.out;
        // Compares two truth values: the log entry must be present when logs were asked for and
        // absent when they were not.
        EXPECT_EQ(listing.out.find("veltro-export/logs/head-node.log") != std::string::npos, logs) << listing.out;
    }
    // The target directory does not exist, yet the request still gets a JobId; the write error
    // appears as the job's 400.
    std::string id = Json::parse(sim.http("POST", "/v1/veltro/export", R"({"ExportPath":"/no/such/dir/x.tgz"})").body)
                         ["JobId"]
                             .str();
    EXPECT_EQ(statusOf("GET", "/v1/veltro/task/" + id), 400);
}

TEST_F(SimTest, TarballsHaveTheConfiguredSizeAndKnownContent) {
    HttpReply slurm = sim.http("GET", "/v1/veltro/download/slurm");
    EXPECT_EQ(slurm.body, expectedTarball("slurm", 64 * 1024));
    // The new size applies to the running simulator. Being odd, it is no multiple of a
    // power-of-two buffer, so a partly filled last block is compared too.
    sim.config(R"({"tarball_size":3000001})");
    EXPECT_EQ(sim.http("GET", "/v1/veltro/download/lsf").body, expectedTarball("lsf", 3000001));
}

TEST_F(SimTest, RequestLogKeepsTargetsHeadersAndBodiesAsSent) {
    httplib::Client client("127.0.0.1", sim.port());
    client.Post("/v1/env?x=a%20b", {{"X-Probe", "One"}}, R"({"EnvName":"logged"})", "application/json");
    client.Get("/v1/env/a%2Fb");
    sim.http("POST", "/_sim/config", R"({"job_ms":5})");  // control calls are not logged

    std::vector<Logged> log = sim.requests();
    // Both entries are indexed below, so a wrong count has to stop the test.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    // The target is logged undecoded; once decoded, %2F could not be told from a real slash.
    EXPECT_EQ(log[0].target, "/v1/env?x=a%20b");
    EXPECT_EQ(log[0].body, R"({"EnvName":"logged"})");
    // Header lookup ignores case, as HTTP header names do: sent as X-Probe, found as x-probe.
    EXPECT_EQ(log[0].header("x-probe"), "One");
    EXPECT_EQ(log[0].header("CONTENT-TYPE"), "application/json");
    EXPECT_EQ(log[0].header("X-Absent"), std::nullopt);
    EXPECT_EQ(log[1].target, "/v1/env/a%2Fb");
    // The number that ends the line equals the body's length: {"EnvName":"logged"} has 20 bytes.
    EXPECT_NE(sim.logText().find("POST /v1/env?x=a%20b 20\n"), std::string::npos) << sim.logText();

    sim.clearRequests();
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(SimTest, FaultsReplaceShapeOrDropAnswers) {
    sim.fault(R"({"method":"GET","path":"/v1/envs","status":500,"body":"boom","content_type":"text/plain"})");
    // The star covers any task id. Each matching request uses up one status and the last one
    // repeats, so the four polls below give 202, 202, 200, 200 although each asks for a different
    // id.
    sim.fault(R"({"method":"GET","path":"/v1/veltro/task/*","statuses":[202,202,200]})");
    sim.fault(R"({"method":"DELETE","path":"/v1/env/prod","status":503})");
    sim.fault(R"({"method":"DELETE","path":"/v1/env/prod","status":418})");  // replaces the 503
    sim.fault(R"({"method":"GET","path":"/v1/images","status":404})");

    HttpReply boom = sim.http("GET", "/v1/envs");
    EXPECT_EQ(boom.status, 500);
    EXPECT_EQ(boom.body, "boom");
    EXPECT_EQ(sim.http("GET", "/v1/images").body, "");  // an empty fault body stays empty
    std::vector<int> polls;
    for (int i = 0; i < 4; ++i) polls.push_back(statusOf("GET", "/v1/veltro/task/any" + std::to_string(i)));
    EXPECT_EQ(polls, (std::vector<int>{202, 202, 200, 200}));
    EXPECT_EQ(statusOf("DELETE", "/v1/env/prod"), 418);
    EXPECT_EQ(statusOf("GET", "/v1/env/prod"), 200);  // other methods pass
    // Two list calls, four polls, one DELETE and one GET of prod make 8.
    EXPECT_EQ(sim.requests().size(), 8u);             // faulted requests are logged too

    // Reset drops the faults along with the log, so the environment list answers 200 again instead
    // of 500.
    sim.reset();
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(statusOf("GET", "/v1/envs"), 200);
}

TEST_F(SimTest, FaultsCanCutDelayOrCloseTheConnection) {
    // This fault names no status or body, so the regular download is sent and cut after 1000 of
    // its 65536 bytes.
    sim.fault(R"({"method":"GET","path":"/v1/veltro/download/slurm","cut_after":1000})");
    sim.fault(R"({"method":"GET","path":"/v1/envs","status":200,"body":"{\"Environments\":[]}","cut_after":5})");
    sim.fault(R"({"method":"GET","path":"/v1/veltro/info","close":true})");
    sim.fault(R"({"method":"GET","path":"/v1/images","delay_ms":600})");

    std::string received;
    httplib::Client client("127.0.0.1", sim.port());
    // The receiver collects bytes as they arrive, because a failed request leaves no response to
    // read them from. Returning true keeps the transfer going.
    auto cut = client.Get("/v1/veltro/download/slurm", [&](const char* data, std::size_t n) {
        received.append(data, n);
        return true;
    });
    EXPECT_FALSE(cut) << "a cut body must fail in transport";
    // This relies on content that does not depend on the size: a 1000-byte tarball equals the
    // first 1000 bytes of a larger one.
    EXPECT_EQ(received, expectedTarball("slurm", 1000));
    // Status 0 stands for a request that got no complete answer, whether the body was cut or the
    // connection closed.
    EXPECT_EQ(sim.http("GET", "/v1/envs").status, 0);
    EXPECT_EQ(sim.http("GET", "/v1/veltro/info").status, 0);

    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(statusOf("GET", "/v1/images"), 200);  // a delay alone leaves the answer as it is
    // Only a lower bound is checked, since a busy machine may add time of its own.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(600));
}

TEST_F(SimTest, DataCanBeReplacedWithArbitraryObjectsAndResetRestoresIt) {
    // The list view picks its three known keys from each object: Extra is dropped, the empty
    // PoolName stays, and an object with none of the keys becomes {}. The detailed call further
    // down still returns Extra.
    sim.putData("nodes", R"([{"NodeName":"x","PoolName":"","LaunchTime":7,"Extra":1},{"Other":true}])");
    sim.putData("envs", "[]");
    EXPECT_EQ(sim.http("GET", "/v1/veltro/vms").body, R"({"Vms":[{"NodeName":"x","PoolName":"","LaunchTime":7},{}]})");
    EXPECT_EQ(get("/v1/veltro/vm/x?detailedInfo=true")["Extra"].integer(), 1);
    EXPECT_EQ(sim.http("GET", "/v1/envs").body, R"({"Environments":[]})");
    // Malformed JSON for a known kind gives 400; a kind that does not exist gives 404 even with
    // valid JSON.
    EXPECT_EQ(sim.http("PUT", "/_sim/data/envs", "{").status, 400);
    EXPECT_EQ(sim.http("PUT", "/_sim/data/widgets", "[]").status, 404);

    sim.reset();
    EXPECT_EQ(get("/v1/veltro/vms")["Vms"].size(), 3u);
    EXPECT_EQ(get("/v1/envs")["Environments"].size(), 3u);
}

TEST(SimTls, TlsListenerRequiresAClientCertificateAndSharesState) {
    Sim sim = Sim::start({.tls_ip = "127.0.0.7"});
    std::string pki = pkiDir();
    sim.putData("images", R"([{"ImageName":"only"}])");

    // The same file is passed as certificate and as key, so client.pem must hold both.
    httplib::SSLClient good("127.0.0.7", 443, pki + "/client.pem", pki + "/client.pem");
    good.set_ca_cert_path((pki + "/ca.crt").c_str());
    good.enable_server_certificate_verification(true);
    auto r = good.Get("/v1/images");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->body, R"({"Images":[{"ImageName":"only"}]})");

    // This client trusts the same CA as the first one, so the missing client certificate is the
    // only difference between them.
    httplib::SSLClient anonymous("127.0.0.7", 443);
    anonymous.set_ca_cert_path((pki + "/ca.crt").c_str());
    anonymous.enable_server_certificate_verification(true);
    auto refused = anonymous.Get("/v1/images");
    // The refusal may come as a failed connection, with no response at all, or as an HTTP error;
    // either one passes.
    EXPECT_TRUE(!refused || refused->status >= 400);

    auto log = sim.requests();
    // Just the first client's request is logged: neither the putData call nor the refused request
    // adds an entry.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].header("Host"), "127.0.0.7");
}

TEST(SimTls, ASecondSimulatorCannotTakeAnAddressInUse) {
    // Sharing the port would split connections between two unrelated simulators.
    Sim first = Sim::start({.tls_ip = "127.0.0.9", .seed = false});
    EXPECT_THROW(Sim::start({.tls_ip = "127.0.0.9", .seed = false}), std::runtime_error);
    // The failed second start must leave the first simulator answering.
    EXPECT_EQ(first.http("GET", "/v1/envs").status, 200);
}

// ---- the process runner ----

TEST(Runner, GivesACleanEnvironmentWithTheHomeFromTheAccountDatabase) {
    Home home;
    Outcome env = runProgram("env", {.env = {{"QUARL_PORT", "6000"}}, .home = &home});
    ASSERT_EQ(env.status, 0) << env.err;
    std::vector<std::string> names;
    for (std::size_t at = 0; at < env.out.size();) {
        std::size_t end = env.out.find('\n', at);
        std::string line = env.out.substr(at, end - at);
        std::string name = line.substr(0, line.find('='));
        // A sanitizer build passes its own settings on; they are not the harness's.
        if (!name.ends_with("SAN_OPTIONS")) names.push_back(name);
        at = end + 1;
    }
    // The order in which env prints variables is not fixed, so the names are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    // The list is exact, so any variable leaking in from the test process fails here. HOME is not
    // in it, which leaves the account files as the source of the home directory.
    EXPECT_EQ(names, (std::vector<std::string>{"LD_PRELOAD", "NSS_WRAPPER_GROUP", "NSS_WRAPPER_PASSWD", "PATH",
                                               "QUARL_PORT"}));

    Outcome root = runProgram("getent", {.args = {"passwd", "0"}, .home = &home});
    EXPECT_EQ(root.out, "root:x:0:0:vesk test user:" + home.path() + ":/bin/sh\n");
    // The program also starts in the home directory.
    Outcome pwd = runProgram("pwd", {.home = &home});
    EXPECT_EQ(pwd.out, home.path() + "\n");
}

TEST(Runner, RunsAsAnotherUserOrWithoutAnAccount) {
    Home home;
    // The one uid setting changes both the user and the group id, and the account entry is then
    // called vesk-user instead of root.
    Outcome id = runProgram("sh", {.args = {"-c", "id -u; id -g; getent passwd 65534"}, .home = &home, .uid = 65534});
    EXPECT_EQ(id.out, "65534\n65534\nvesk-user:x:65534:65534:vesk test user:" + home.path() + ":/bin/sh\n");
    Outcome missing = runProgram("getent", {.args = {"passwd", "0"}, .home = &home, .account = false});
    // getent exits with 2 when the key is not found in the database.
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
}

TEST(Runner, PassesStdinAndSeparatesOutputAndStatus) {
    // 1 << 20 is 1 MiB, more than a pipe holds by default on Linux. The runner has to read cat's
    // output while still feeding its input, or both sides would block.
    std::string big(1 << 20, 'x');
    Outcome cat = runProgram("cat", {.stdin_data = big});
    EXPECT_EQ(cat.out.size(), big.size());
    // A missing directory at the front of the search path must not keep sh from being found.
    Outcome sh = runProgram("sh", {.args = {"-c", "echo out; echo err >&2; exit 3"}, .path_prepend = {"/nonexistent"}});
    EXPECT_EQ(sh.out, "out\n");
    EXPECT_EQ(sh.err, "err\n");
    EXPECT_EQ(sh.status, 3);
}

TEST(Runner, KillsARunThatOutlivesItsTimeLimit) {
    auto began = std::chrono::steady_clock::now();
    Outcome slow;
    // The runner reports a timeout as a test failure of its own. This macro catches that failure
    // and passes only if its message contains the given text.
    EXPECT_NONFATAL_FAILURE(slow = runProgram("sleep", {.args = {"30"}, .timeout_s = 1}), "did not end within 1 s");
    EXPECT_EQ(slow.status, -1);
    // Ending well before the 30 s sleep would shows that the program was killed, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
}

// ---- vesk against the simulator ----

TEST(Harness, VeskReachesThePlainListenerThroughTheEnvironment) {
    Sim sim = Sim::start();
    Outcome r = vesk({.args = {"env", "get"},
                      .env = {{"QUARL_ADDRESS", "127.0.0.1"}, {"QUARL_PORT", std::to_string(sim.port())}}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"prod\""), std::string::npos) << r.out;
    auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "/v1/envs");
}

TEST(Harness, VeskReachesTheTlsListenerWithInstalledCertificates) {
    Sim sim = Sim::start({.tls_ip = "127.0.0.7"});
    Home home;
    home.installCerts(pkiDir() + "/client.pem", pkiDir() + "/ca.crt");
    // No port is set, so vesk must pick the TLS port itself. The Host header checked below has no
    // port either, as is usual for the default one.
    Outcome r = vesk({.args = {"env", "get", "-n", "prod"}, .env = {{"QUARL_ADDRESS", "127.0.0.7"}}, .home = &home});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "/v1/env/prod");
    EXPECT_EQ(log[0].header("Host"), "127.0.0.7");
}

}  // namespace
}  // namespace e2e
