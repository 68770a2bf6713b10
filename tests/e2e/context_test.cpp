// Contexts end to end: two head nodes with different CAs and client
// certificates, each reached only through its own context; the errors of an
// incomplete, empty or unknown context; and the `vesk context` commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/peers.h"
#include "e2e/scp_stand_in.h"
#include "e2e/terminal.h"

namespace {

using testing::HasSubstr;

const std::string kIpA = "127.0.0.77";  // head node a: the test CA, TLS on a non-standard port
const std::string kIpB = "127.0.0.78";  // head node b: the unrelated CA, TLS on 443
constexpr int kPortA = 8443;
const std::string kNowhere = "127.0.0.79";  // nothing listens here

// The log as "METHOD target" strings in order of arrival. Comparing the whole vector checks the
// number of requests as well as what they were.
std::vector<std::string> targets(e2e::Sim& sim) {
    std::vector<std::string> out;
    for (const auto& r : sim.requests()) out.push_back(r.method + " " + r.target);
    return out;
}

// The two simulators are shared by the suite and reset before each test, while `home` is new for
// each test, as gtest builds a new fixture object every time. Contexts that a test adds or removes
// therefore do not reach the next one.
class Contexts : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string pki = e2e::pkiDir();
        a_ = new e2e::Sim(e2e::Sim::start({.tls_ip = kIpA, .tls_port = kPortA}));
        // Server certificate, key and client CA all come from the unrelated CA, so the files that
        // fit head node a do not fit b. A run that mixed up the contexts would fail its TLS
        // handshake instead of passing by luck.
        b_ = new e2e::Sim(e2e::Sim::start({.tls_ip = kIpB,
                                           .extra_args = {"--cert", pki + "/other-server.crt", "--key",
                                                          pki + "/other-server.key", "--client-ca",
                                                          pki + "/other-ca.crt"}}));
    }
    static void TearDownTestSuite() {
        delete a_;
        delete b_;
        a_ = b_ = nullptr;
    }
    void SetUp() override {
        a_->reset();
        b_->reset();
        const std::string pki = e2e::pkiDir();
        // The per-user files fit neither head node: a run that used them would fail.
        home.installCerts(pki + "/other-client.pem", pki + "/ca.crt");
        // Contexts a and b each pair an address with the files that fit it. Context c has the same
        // files as a but an address without a listener, so it works only when something else
        // supplies the address.
        addContext("a", kIpA + ":" + std::to_string(kPortA), "client.pem", "ca.crt");
        addContext("b", kIpB, "other-client.pem", "other-ca.crt");
        addContext("c", kNowhere + ":9", "client.pem", "ca.crt");
    }

    // An empty `client` or `ca` leaves that file out, which is how the tests make an incomplete
    // context (one file) or a bare one (none). The address is written in every case.
    void addContext(const std::string& name, const std::string& address, const std::string& client,
                    const std::string& ca) const {
        const std::string dir = ".vesk/contexts/" + name + "/";
        home.writeFile(dir + "address", address + "\n");
        if (!client.empty()) home.writePrivateFile(dir + "BrenmoorClient.pem", e2e::readFile(e2e::pkiDir() + "/" + client));
        if (!ca.empty()) home.writeFile(dir + "BrenmoorRootCA.crt", e2e::readFile(e2e::pkiDir() + "/" + ca));
    }

    // vesk with the environment's address pointing nowhere: only a context can reach a head node.
    e2e::Outcome run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) const {
        // emplace keeps an entry that is already there, so a test can still pass its own
        // QUARL_ADDRESS or QUARL_PORT.
        env.emplace("QUARL_ADDRESS", kNowhere);
        env.emplace("QUARL_PORT", "9");
        return e2e::vesk({.args = std::move(args), .env = std::move(env), .home = &home});
    }

    static e2e::Sim& a() { return *a_; }
    static e2e::Sim& b() { return *b_; }
    e2e::Home home;

private:
    static e2e::Sim* a_;
    static e2e::Sim* b_;
};

e2e::Sim* Contexts::a_ = nullptr;
e2e::Sim* Contexts::b_ = nullptr;

// One way to select a head node. `reaches` names the simulator that must log the request; the
// other must log nothing.
struct Route {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* currentContext;  // written to ~/.vesk/current-context; nullptr: none
    char reaches;                // 'a' or 'b'
};

// Each "beats" case gives the losing source a different head node, so the log shows which one won.
// In option_beats_environment both the variable and the file say b while the option says a. The
// last case takes c's certificate files together with a's address, which works because both
// contexts hold the same pair.
TEST_F(Contexts, EachCommandReachesOnlyTheSelectedHeadNode) {
    const std::vector<Route> routes = {
        {"option", {"--context", "a", "env", "get"}, {}, nullptr, 'a'},
        {"environment", {"env", "get"}, {{"VESK_CONTEXT", "b"}}, nullptr, 'b'},
        {"current_context_file", {"env", "get"}, {}, "a", 'a'},
        {"environment_beats_file", {"env", "get"}, {{"VESK_CONTEXT", "b"}}, "a", 'b'},
        {"option_beats_environment", {"env", "get", "--context", "a"}, {{"VESK_CONTEXT", "b"}}, "b", 'a'},
        {"address_option_beats_context_file",
         {"--context", "c", "--address", kIpA + ":" + std::to_string(kPortA), "env", "get"}, {}, nullptr, 'a'},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        a().clearRequests();
        b().clearRequests();
        // The file is written for this route alone and unlinked right after the run; left behind,
        // it would select a context for the routes that expect none.
        if (route.currentContext) home.writeFile(".vesk/current-context", std::string(route.currentContext) + "\n");
        auto r = run(route.args, route.env);
        ::unlink((home.veskDir() + "/current-context").c_str());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_THAT(r.out, HasSubstr("\"EnvName\"")) << "the environments, and no warning";
        const std::vector<std::string> one = {"GET /v1/envs"}, none = {};
        // Both logs are checked, so a stray request to the head node that was not selected fails
        // the route even when the output looks right.
        EXPECT_EQ(targets(a()), route.reaches == 'a' ? one : none);
        EXPECT_EQ(targets(b()), route.reaches == 'b' ? one : none);
    }
}

TEST_F(Contexts, AVeskDirectoryThatMayNotBeSearchedMeansNoContext) {
    // Without contexts such a directory keeps the per-user pair, and the
    // request fails on its files; a context lookup must not fail first.
    home.chownTo(65534);
    // Mode 0 does not stop root, so vesk runs below as uid 65534, which was made the owner first.
    // The mode is put back right after the run.
    ASSERT_EQ(::chmod(home.veskDir().c_str(), 0), 0);
    // Calls e2e::vesk directly because run() has no way to pass a uid.
    auto r = e2e::vesk({.args = {"env", "get"}, .env = {{"QUARL_ADDRESS", kNowhere}}, .home = &home, .uid = 65534});
    ::chmod(home.veskDir().c_str(), 0700);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // This is the message of the command itself, so the run got past the choice of a context and
    // failed at its own work.
    EXPECT_THAT(r.out, testing::StartsWith("Failed to get environments: "));
}

TEST_F(Contexts, UseMakesAContextCurrentAndNoneEndsIt) {
    auto used = run({"context", "use", "a"});
    EXPECT_EQ(used.status, 0) << used.err;
    EXPECT_EQ(used.out, "Switched to context a.\n");
    EXPECT_EQ(home.readFile(".vesk/current-context"), "a\n");
    EXPECT_EQ(run({"env", "get"}).status, 0);
    // A single request in the log also shows that `context use` did not contact the head node.
    EXPECT_EQ(targets(a()), std::vector<std::string>{"GET /v1/envs"});

    auto none = run({"context", "use", "--none"});
    EXPECT_EQ(none.out, "No context in use.\n");
    EXPECT_FALSE(home.exists(".vesk/current-context"));
    // Back to the per-user files and the environment's address, which lead nowhere.
    EXPECT_EQ(run({"env", "get"}).status, 1);
    // Context b was not chosen at any point, so its head node must have stayed silent throughout.
    EXPECT_TRUE(targets(b()).empty());
}

TEST_F(Contexts, IncompleteEmptyAndUnknownContexts) {
    // Both new contexts point at a's plain port on the loopback address, so they differ only in
    // the files they have.
    addContext("half", "127.0.0.1:" + std::to_string(a().port()), "client.pem", "");
    addContext("bare", "127.0.0.1:" + std::to_string(a().port()), "", "");

    auto half = run({"--context", "half", "env", "get"});
    EXPECT_EQ(half.status, 1);
    EXPECT_EQ(half.out, "");
    // The error names the exact file that is missing. A context with one file of the pair must not
    // fall back to plain HTTP, as the one with none does below.
    EXPECT_THAT(half.err, HasSubstr("missing " + home.path() + "/.vesk/contexts/half/BrenmoorRootCA.crt"));

    auto unknown = run({"env", "get"}, {{"VESK_CONTEXT", "nope"}});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    // The list is sorted by name and includes the two contexts just added, so it comes from the
    // directory as it is now.
    EXPECT_EQ(unknown.err, "unknown context \"nope\"; known contexts: a, b, bare, c, half\n");

    // Taken as a path, "../a" would lead out of the contexts directory, so it is refused as a flag
    // value before any lookup.
    auto badName = run({"--context", "../a", "env", "get"});
    EXPECT_EQ(badName.status, 1);
    EXPECT_THAT(badName.err, HasSubstr("invalid argument \"../a\" for \"--context\" flag"));
    EXPECT_TRUE(targets(a()).empty()) << "no request before the error";

    // With neither file present the context is used over plain HTTP. `-o name` keeps standard
    // output to the names alone, so that a script can read it while the warning goes elsewhere.
    auto bare = run({"--context", "bare", "env", "get", "-o", "name"});
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.out, "prod\ndev\ngpu-lab\n");
    EXPECT_EQ(bare.err, "Warning, no pem file found in " + home.path() + "/.vesk/contexts/bare/. Defaulting to http\n")
        << "with -o the warning goes to standard error";
    // The earlier runs sent nothing, so this one request is from the bare context.
    EXPECT_EQ(targets(a()), std::vector<std::string>{"GET /v1/envs"});
}

TEST_F(Contexts, AddShowAndRemove) {
    auto added = run({"context", "add", "lab", "--address", "[::1]:5000"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(home.readFile(".vesk/contexts/lab/address"), "[::1]:5000\n");
    struct stat st{};
    ASSERT_EQ(::stat((home.path() + "/.vesk/contexts/lab").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode. Only the owner may enter the directory,
    // which is where the client key will lie.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The address differs from the first one on purpose: a second add is refused and does not act
    // as an update.
    EXPECT_EQ(run({"context", "add", "lab", "--address", "h"}).err, "Context lab already exists.\n");
    // 99999 is above 65535, the highest port number.
    EXPECT_EQ(run({"context", "add", "x", "--address", "h:99999"}).status, 1);

    auto shown = run({"context", "show", "lab", "-o", "json"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    // The new context has no certificate files yet, hence http. The brackets of the IPv6 address
    // are kept in the URL.
    EXPECT_THAT(shown.out, HasSubstr("\"value\": \"http://[::1]:5000\""));
    // Without a name, `show` describes the context in use and says where the choice came from,
    // here the variable VESK_CONTEXT.
    auto current = run({"context", "show"}, {{"VESK_CONTEXT", "a"}});
    EXPECT_THAT(current.out, HasSubstr("https://" + kIpA + ":" + std::to_string(kPortA)));
    EXPECT_THAT(current.out, HasSubstr("environment"));

    // Standard input is no terminal here: without --yes nothing is removed.
    auto refused = run({"context", "rm", "lab"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("without --yes"));
    EXPECT_TRUE(home.exists(".vesk/contexts/lab/address"));
    // Makes lab the current context, so that its removal has to clear this file too.
    home.writeFile(".vesk/current-context", "lab\n");
    auto removed = run({"context", "rm", "lab", "--yes"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_FALSE(home.exists(".vesk/contexts/lab"));
    EXPECT_FALSE(home.exists(".vesk/current-context")) << "a current context that is gone would stop every command";
}

TEST_F(Contexts, RmAsksOnATerminalAndRemovesOnlyOnYes) {
    addContext("lab", "h", "client.pem", "ca.crt");
    // The order matters: "n" must leave the context in place, or the second pass would have
    // nothing to remove.
    for (const char* answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        e2e::TempDir dir("vesk-tmux");
        // The echo makes the exit status readable on the screen, and the sleep keeps the pane open
        // long enough to read it.
        const std::string script =
            e2e::veskInCleanEnvironment(a(), home) + " context rm lab; echo \"exit=$?\"; sleep 60";
        e2e::TmuxPane pane(dir.path(), script, 80, 24);
        ASSERT_TRUE(pane.WaitFor("Remove context lab and its certificate files? (y/N)")) << pane.Capture();
        pane.Keys({answer, "Enter"});
        const bool yes = std::string(answer) == "y";
        ASSERT_TRUE(pane.WaitFor(yes ? "exit=0" : "exit=1")) << pane.Capture();
        // Checked on disk after the exit status, so a refusal that still deleted files would show.
        EXPECT_EQ(home.exists(".vesk/contexts/lab"), !yes);
    }
}

TEST_F(Contexts, GetPemFillsTheContextsDirectoryFromItsHeadNode) {
    e2e::TempDir remote("vesk-head");
    std::filesystem::create_directories(remote.path() + "/etc/nginx/ssl");
    // Plain text is enough here, as the test compares the copied bytes and makes no TLS connection
    // with them.
    e2e::writeFile(remote.path() + "/etc/nginx/ssl/client.pem", "client certificate and key\n");
    e2e::writeFile(remote.path() + "/etc/nginx/ssl/BrenmoorRootCA.crt", "root CA\n");
    e2e::ScpStandIn scp(remote.path());
    // An incomplete pair is what get-pem mends, so it is no error here.
    addContext("lab", "head-lab.example:8443", "client.pem", "");
    // Saved before the run to prove that the per-user file, which has the same name, is not
    // overwritten.
    const std::string before = home.readFile(".vesk/BrenmoorClient.pem");
    auto r = e2e::vesk({.args = {"get-pem", "--context", "lab", "-k", "/keys/id"},
                        .env = {{"QUARL_ADDRESS", kNowhere}},
                        .home = &home,
                        .path_prepend = {scp.dir()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Pem file downloaded successfully to " + home.path() + "/.vesk/contexts/lab\n");
    auto calls = scp.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The host comes from the context's address without its port: 8443 is where the head node
    // serves HTTPS, not where scp connects.
    EXPECT_EQ(calls[0][2], "rocky@head-lab.example:/etc/nginx/ssl/client.pem");
    EXPECT_EQ(home.readFile(".vesk/contexts/lab/BrenmoorClient.pem"), "client certificate and key\n");
    EXPECT_EQ(home.readFile(".vesk/contexts/lab/BrenmoorRootCA.crt"), "root CA\n");
    EXPECT_EQ(home.readFile(".vesk/BrenmoorClient.pem"), before) << "the per-user files are not touched";
}

TEST_F(Contexts, CompletionOffersTheContextNamesFromTheDirectory) {
    auto script = run({"completion", "bash"});
    ASSERT_EQ(script.status, 0);
    home.writeFile("vesk.bash", script.out);
    // The directory of the binary under test goes first on PATH, so that a plain `vesk` called
    // from the completion script is this one.
    const std::string binDir = std::string(VESK_BIN).substr(0, std::string(VESK_BIN).rfind('/'));
    // complete_line stands in for pressing Tab: it sets the words and the index of the last one as
    // bash would, calls _vesk and prints the replies on one line. `vesk context use ''` has four
    // words, so COMP_CWORD is 3.
    auto r = e2e::runProgram(
        "bash", {.args = {"-c", "source " + home.path() + "/vesk.bash\n"
                                "complete_line() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vesk; "
                                "echo \"${COMPREPLY[*]}\"; }\n"
                                "complete_line vesk context use ''\n"
                                "complete_line vesk --context ''\n"
                                "complete_line vesk context rm b\n"
                                "complete_line vesk context show --context a ''\n"},
                 .env = {{"QUARL_ADDRESS", kNowhere}},
                 .home = &home,
                 .path_prepend = {binDir}});
    ASSERT_EQ(r.status, 0) << r.err;
    // One line for each call, in order. The third has the prefix "b" and so offers b alone; the
    // fourth shows that a context already chosen by the option does not stop the names.
    EXPECT_EQ(r.out, "a b c\na b c\nb\na b c\n");
    EXPECT_TRUE(targets(a()).empty() && targets(b()).empty()) << "no head node is asked";

    auto fish = run({"completion", "fish"});
    EXPECT_THAT(fish.out, HasSubstr("complete -c vesk -n '__fish_seen_subcommand_from context; and "
                                    "__fish_seen_subcommand_from use' -a '(__vesk_names context)'\n"));
    EXPECT_THAT(fish.out, HasSubstr("-l context -r -a '(__vesk_names context)'"));
}

// A client certificate from the test CA with the given validity, made the
// way an operator would: `openssl ca` with explicit dates.
std::string clientCertificate(const std::string& dir, const std::string& name, const std::string& start,
                              const std::string& end) {
    const std::string pki = e2e::pkiDir();
    // index.txt and serial are made on the first call and kept after it, so several certificates
    // can come from one directory with different serials. `set -e` ends the script at the first
    // failing command, and the status check below reports it.
    const std::string script = R"(set -e
cd ")" + dir + R"("
printf '[ca]\ndefault_ca=t\n[t]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n' > ca.cnf
printf 'default_md=sha256\npolicy=p\n[p]\ncommonName=supplied\n' >> ca.cnf
[ -f index.txt ] || { : > index.txt; echo 01 > serial; }
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout )" + name + ".key -out " + name +
                               ".csr -subj /CN=" + name + R"( 2>/dev/null
openssl ca -batch -notext -config ca.cnf -cert ")" + pki + "/ca.crt\" -keyfile \"" + pki + "/ca.key\" -in " + name +
                               ".csr -out " + name + ".crt -startdate " + start + " -enddate " + end + R"( 2>/dev/null
cat )" + name + ".crt " + name + ".key > " + name + ".pem\n";
    auto r = e2e::runProgram("sh", {.args = {"-c", script}});
    EXPECT_EQ(r.status, 0) << r.err;
    // The certificate comes first and the key after it, in one file, as in the other client files.
    return e2e::readFile(dir + "/" + name + ".pem");
}

TEST_F(Contexts, ListMarksCertificatesThatExpireSoonAndThatExpired) {
    e2e::TempDir work("vesk-ca");
    // Turns a phrase such as "+10 days +1 hour" into the YYYYMMDDHHMMSSZ form that `openssl ca`
    // takes for its dates, and cuts the newline that `date` prints.
    auto utc = [](const std::string& when) {
        auto r = e2e::runProgram("date", {.args = {"-u", "-d", when, "+%Y%m%d%H%M%SZ"}});
        return r.out.substr(0, r.out.find('\n'));
    };
    // An hour's margin either way keeps the whole days stable while the test runs.
    home.writePrivateFile(".vesk/contexts/soon/BrenmoorClient.pem",
                   clientCertificate(work.path(), "soon", utc("-1 day"), utc("+10 days +1 hour")));
    home.writeFile(".vesk/contexts/soon/BrenmoorRootCA.crt", e2e::readFile(e2e::pkiDir() + "/ca.crt"));
    home.writePrivateFile(".vesk/contexts/old/BrenmoorClient.pem",
                   clientCertificate(work.path(), "old", utc("-30 days"), utc("-2 days +1 hour")));
    home.writeFile(".vesk/contexts/old/BrenmoorRootCA.crt", e2e::readFile(e2e::pkiDir() + "/ca.crt"));

    auto table = run({"context", "list"}, {{"VESK_CONTEXT", "b"}});
    EXPECT_EQ(table.status, 0) << table.err;
    // The row whose NAME cell (after the CURRENT marker) is `name`.
    auto lineOf = [&](const std::string& name) -> std::string {
        // In a marked row the first word is "*" and the name is second; in other rows the name is
        // first. An unknown name gives an empty string, which fails the matchers below.
        std::istringstream lines(table.out);
        for (std::string line, first, second; std::getline(lines, line);) {
            std::istringstream words(line);
            words >> first >> second;
            if ((first == "*" ? second : first) == name) return line;
        }
        return "";
    };
    EXPECT_THAT(table.out, testing::ContainsRegex("^CURRENT +NAME +ADDRESS +MODE +SUBJECT +DAYS LEFT\n"));
    // Ten days and an hour, less the time the test takes, is still just over 10 days and shows as
    // 10.
    EXPECT_THAT(lineOf("soon"), testing::ContainsRegex("mutual TLS +CN=soon +10 \\(expires soon\\)$"));
    // Two days ago plus an hour is 47 hours ago, or -1.96 days. The expected -2 shows that the
    // count is rounded down and not towards zero, which would give -1.
    EXPECT_THAT(lineOf("old"), testing::ContainsRegex("CN=old +-2 \\(expired\\)$"));
    // The pattern ends right after the number, so a certificate that is neither expired nor near
    // its end must carry no remark.
    EXPECT_THAT(lineOf("a"), testing::ContainsRegex(kIpA + ":" + std::to_string(kPortA) +
                                                    " +mutual TLS +CN=vesk-test-client +[0-9]+$"));
    // The variable makes b current for this run, so the marker stands in its row.
    EXPECT_THAT(lineOf("b"), testing::StartsWith("*"));

    auto json = run({"context", "list", "-o", "json"});
    // No address file was written for this context, hence null. The fields are matched as one
    // block, so their order and the tab indentation count too.
    EXPECT_THAT(json.out, HasSubstr("\"name\": \"soon\",\n\t\t\"address\": null,\n\t\t\"mode\": \"mutual TLS\",\n"
                                    "\t\t\"subject\": \"CN=soon\",\n\t\t\"daysLeft\": 10,\n\t\t\"expiresSoon\": true,\n"
                                    "\t\t\"expired\": false"));
    // An expired certificate is not also reported as expiring soon: the two flags exclude each
    // other here.
    EXPECT_THAT(json.out, HasSubstr("\"daysLeft\": -2,\n\t\t\"expiresSoon\": false,\n\t\t\"expired\": true"));
    EXPECT_EQ(run({"context", "list", "-o", "name"}).out, "a\nb\nc\nold\nsoon\n");
}

}  // namespace
