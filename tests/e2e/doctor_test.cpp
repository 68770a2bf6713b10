// vesk doctor end to end: one table of set-ups against the simulator, each
// naming the check that must warn or fail and the exit status. The checks
// are read from the JSON records; each case checks the named check's status
// and that it carries a hint, not the wording.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/client_files.h"
#include "e2e/doctor_records.h"
#include "e2e/harness.h"
#include "e2e/peers.h"

namespace {

namespace fs = std::filesystem;

// The order is part of what is tested: records are compared with this list index by index, and the
// text view is walked line by line against it. The tests below also rely on positions, index 6
// being "head node", so a new check has to go in at the place where doctor prints it.
const std::vector<std::string> kCheckNames = {"address",          "certificate files", "client certificate",
                                              "CA file",          "name and network",  "TLS",
                                              "head node",        "copies over SSH"};

using e2e::clientFile;
using e2e::doctorChecks;

// ---- the set-ups ----

constexpr const char* kTlsIp = "127.0.0.18";

/// Where a case's vesk points and what its home holds.
struct Stage {
    e2e::Home home;
    // Stays empty for set-ups that need no server, such as ServerDown; the test then skips its
    // look at the received requests.
    std::optional<e2e::Sim> sim;
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    // Owned by the stage so that they live until the test body ends: sshKey returns a bare path
    // into one of them, and vesk reads the key there later.
    std::vector<std::unique_ptr<e2e::TempDir>> dirs;
};

// One row of the table. The prepare function fills a fresh Stage; the named check must end with
// the given status, while the other checks are held only to the general rules in the test body.
struct DoctorCase {
    std::string name;
    std::function<void(Stage&)> prepare;
    std::string check;   ///< the check that must end with `status`
    std::string status;  ///< "ok", "warning", "failed"
    int exitStatus;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DoctorCase. Failure messages then show the case's name instead of a dump of its bytes.
void PrintTo(const DoctorCase& c, std::ostream* os) { *os << c.name; }

// Assigns the whole environment map, so a variable set before this call is lost. Set-ups that add
// PATH or SSH_AUTH_SOCK do so afterwards.
void plainSim(Stage& s) {
    s.sim.emplace(e2e::Sim::start());
    s.env = {{"QUARL_ADDRESS", "127.0.0.1"}, {"QUARL_PORT", std::to_string(s.sim->port())}};
}

/// The simulator with mutual TLS on kTlsIp:443, the given server certificate,
/// and a home holding `clientPem` (a file's text) and the CA file `ca`.
void tlsSim(Stage& s, const std::string& clientPem, const std::string& ca = "ca", const std::string& serverCert = "server") {
    const std::string pki = e2e::pkiDir();
    s.sim.emplace(e2e::Sim::start(
        {.tls_ip = kTlsIp, .extra_args = {"--cert", pki + "/" + serverCert + ".crt", "--key", pki + "/" + serverCert + ".key"}}));
    // Written as a private file, so the healthy case has no modes to warn about;
    // LooseModesOnTheClientFile loosens this same file afterwards.
    s.home.writePrivateFile(".vesk/BrenmoorClient.pem", clientPem);
    s.home.writeFile(".vesk/BrenmoorRootCA.crt", e2e::readFile(pki + "/" + ca + ".crt"));
    // No port is given, so vesk has to reach 443 by its own default.
    s.env = {{"QUARL_ADDRESS", kTlsIp}};
}

std::string pkiFile(const std::string& name) { return e2e::readFile(e2e::pkiDir() + "/" + name); }

/// An SSH key made for the case, with `passphrase` ("" for none).
std::string sshKey(Stage& s, const std::string& passphrase) {
    // Each call gets a directory of its own. With a shared one, the second key of a case would
    // meet an existing id_ed25519 and ssh-keygen would ask whether to overwrite it.
    s.dirs.push_back(std::make_unique<e2e::TempDir>("doctor-key"));
    const std::string key = s.dirs.back()->path() + "/id_ed25519";
    // Giving the passphrase with -N, even an empty one, keeps ssh-keygen from prompting. The
    // public half lands beside the key with the suffix .pub, which the known_hosts set-ups read.
    e2e::runOrThrow({"ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-C", "doctor", "-f", key});
    return key;
}

/// A context "lab" whose address file names `address` and whose directory holds the test pair.
void contextWithPair(Stage& s, const std::string& address) {
    // Writes the three files of the context and then selects it on the command line. The arguments
    // are replaced, not extended, so a case that needs further options must add them after this
    // call.
    s.home.writeFile(".vesk/contexts/lab/address", address + "\n");
    s.home.writePrivateFile(".vesk/contexts/lab/BrenmoorClient.pem", pkiFile("client.pem"));
    s.home.writeFile(".vesk/contexts/lab/BrenmoorRootCA.crt", pkiFile("ca.crt"));
    s.args = {"--context", "lab"};
}

const std::vector<DoctorCase>& cases() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<DoctorCase> table = {
        {"HealthyMutualTls", [](Stage& s) { tlsSim(s, pkiFile("client.pem")); }, "head node", "ok", 0},
        {"HealthyPlainHttpWarnsThatItIsPlain", plainSim, "certificate files", "warning", 0},
        {"ServerDown",
         [](Stage& s) {
             // No simulator is started. Port 1 on loopback is expected to have no listener, so the
             // address needs no lookup and it is the connection that fails.
             s.env = {{"QUARL_ADDRESS", "127.0.0.1"}, {"QUARL_PORT", "1"}};
         },
         "name and network", "failed", 1},
        {"UnknownHostName", [](Stage& s) { s.env = {{"QUARL_ADDRESS", "no-such-host.invalid"}}; }, "name and network",
         "failed", 1},
        {"ClientCertificateExpired", [](Stage& s) { tlsSim(s, clientFile(-60, -1)); }, "client certificate", "failed", 1},
        {"ClientCertificateNotYetValid", [](Stage& s) { tlsSim(s, clientFile(2, 90)); }, "client certificate", "failed",
         1},
        {"ClientCertificateExpiringIn10Days", [](Stage& s) { tlsSim(s, clientFile(-1, 10)); }, "client certificate",
         "warning", 0},
        {"KeyThatDoesNotMatch", [](Stage& s) { tlsSim(s, pkiFile("client-wrongkey.pem")); }, "client certificate",
         "failed", 1},
        {"EncryptedKey", [](Stage& s) { tlsSim(s, clientFile(-1, 90, true)); }, "client certificate", "failed", 1},
        {"CaThatDidNotSignTheServer", [](Stage& s) { tlsSim(s, pkiFile("client.pem"), "other-ca"); }, "TLS", "failed",
         1},
        {"ServerCertificateForAnotherHost",
         [](Stage& s) { tlsSim(s, pkiFile("client.pem"), "ca", "wronghost-server"); }, "TLS", "failed", 1},
        {"ServerCertificateExpired", [](Stage& s) { tlsSim(s, pkiFile("client.pem"), "ca", "expired-server"); }, "TLS",
         "failed", 1},
        // The simulator names no accepted issuers in the handshake: its refusal comes as an alert.
        {"ClientCertificateFromAnotherCa", [](Stage& s) { tlsSim(s, pkiFile("other-client.pem")); }, "head node",
         "failed", 1},
        {"ExpiredClientCertificateRefusedByTheServer", [](Stage& s) { tlsSim(s, clientFile(-60, -1)); }, "head node",
         "failed", 1},
        {"PlainHttpServerOnTheTlsPort",
         [](Stage& s) {
             // The simulator must be running before the context is written, because its port goes
             // into the address file. The context's certificate pair makes vesk start TLS against
             // a port that answers in plain HTTP.
             plainSim(s);
             contextWithPair(s, "127.0.0.1:" + std::to_string(s.sim->port()));
         },
         "TLS", "failed", 1},
        {"LooseModesOnTheClientFile",
         [](Stage& s) {
             tlsSim(s, pkiFile("client.pem"));
             // Must follow tlsSim, which creates the file. Mode 0644 lets group and others read a
             // file that holds the private key; this is a warning, so the exit status stays 0.
             fs::permissions(s.home.veskDir() + "/BrenmoorClient.pem", fs::perms(0644));
         },
         "certificate files", "warning", 0},
        {"DirectoryWritableByOthers",
         [](Stage& s) {
             tlsSim(s, pkiFile("client.pem"));
             // Sets the mode bits exactly, without the umask taking any away, so the directory
             // really is writable by group and others.
             fs::permissions(s.home.veskDir(), fs::perms(0777));
         },
         "certificate files", "warning", 0},
        {"ContextMissingItsCaFile",
         [](Stage& s) {
             plainSim(s);
             contextWithPair(s, "127.0.0.1:" + std::to_string(s.sim->port()));
             // A context that lacks one file of its pair is a failure, whereas
             // HealthyPlainHttpWarnsThatItIsPlain, with no certificate files at all, ends the same
             // check with a warning.
             fs::remove(s.home.path() + "/.vesk/contexts/lab/BrenmoorRootCA.crt");
         },
         "certificate files", "failed", 1},
        {"UnknownContext", [](Stage& s) { s.args = {"--context", "nowhere"}; }, "address", "failed", 1},
        {"ScpMissingFromThePath",
         [](Stage& s) {
             plainSim(s);
             s.dirs.push_back(std::make_unique<e2e::TempDir>("doctor-path"));
             s.args = {"-k", sshKey(s, "")};
             s.env["PATH"] = s.dirs.back()->path();
         },
         "copies over SSH", "failed", 1},
        {"UnknownHostKey",
         [](Stage& s) {
             plainSim(s);
             // The home has no .ssh/known_hosts here, and the key has no passphrase, so the
             // unknown host is what separates this case from KnownHostAndPlainKey.
             s.args = {"-k", sshKey(s, "")};
         },
         "copies over SSH", "failed", 1},
        {"KeyWithAPassPhraseAndNoAgent",
         [](Stage& s) {
             plainSim(s);
             // The public half of a throwaway key plays the host key: the address put before the
             // .pub text gives a known_hosts line of host, key type and key. The client key made
             // next is a different one.
             s.home.writeFile(".ssh/known_hosts", "127.0.0.1 " + e2e::readFile(sshKey(s, "") + ".pub"));
             // The passphrase is the one difference from KnownHostAndPlainKey below, and it turns
             // "ok" into "failed". DoctorSsh further down repeats this set-up with an agent that
             // holds the key.
             s.args = {"-k", sshKey(s, "pass phrase")};
         },
         "copies over SSH", "failed", 1},
        {"KnownHostAndPlainKey",
         [](Stage& s) {
             plainSim(s);
             s.home.writeFile(".ssh/known_hosts", "127.0.0.1 " + e2e::readFile(sshKey(s, "") + ".pub"));
             s.args = {"-k", sshKey(s, "")};
         },
         "copies over SSH", "ok", 0},
    };
    return table;
}

// Holds no state; what a case needs lives in the Stage local to the test body, so cases cannot
// affect each other through the fixture.
class Doctor : public testing::TestWithParam<DoctorCase> {};

// Runs one row: prepares a stage, runs doctor with JSON output, then checks the exit status, the
// full list of names, the named check and, where a simulator ran, the requests it received.
TEST_P(Doctor, NamesTheCheckThatFails) {
    const auto& c = GetParam();
    // An empty reason means the port can be bound. The skip covers the plain HTTP rows too, since
    // the test does not know which set-up a row uses.
    if (auto why = e2e::cannotListen(kTlsIp, 443); !why.empty()) GTEST_SKIP() << why;
    Stage s;
    c.prepare(s);
    std::vector<std::string> args = {"doctor", "-o", "json"};
    args.insert(args.end(), s.args.begin(), s.args.end());
    auto r = e2e::vesk({.args = args, .env = s.env, .home = &s.home});
    EXPECT_EQ(r.status, c.exitStatus) << r.out << r.err;
    // Failed checks are reported as records on standard output, so standard error stays empty even
    // when the exit status is 1.
    EXPECT_EQ(r.err, "");
    auto records = doctorChecks(r.out);
    // Stops the test on a wrong count, because the loop below indexes kCheckNames with the
    // position of each record.
    ASSERT_EQ(records.size(), kCheckNames.size()) << r.out;
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].name, kCheckNames[i]);
    bool found = false;
    for (const auto& rec : records) {
        // Every warning and failure says what to do next.
        if (rec.status == "warning" || rec.status == "failed") {
            EXPECT_TRUE(rec.hasHint) << rec.name << ": " << rec.fact;
        }
        if (rec.name != c.check) continue;
        // Without this flag a misspelt check name in the table would match no record, the status
        // would never be compared and the row would pass.
        found = true;
        EXPECT_EQ(rec.status, c.status) << rec.fact << "\n" << r.out;
    }
    EXPECT_TRUE(found) << c.check;
    // Warnings are compatible with exit status 0, failures are not.
    // HealthyPlainHttpWarnsThatItIsPlain, for example, has a warning and still exits with 0.
    if (c.exitStatus == 0) {
        for (const auto& rec : records) EXPECT_NE(rec.status, "failed") << rec.name << ": " << rec.fact;
    }
    if (s.sim) {
        // The one cheap read, and the question that tells a plain HTTP server from a TLS one.
        for (const auto& req : s.sim->requests()) {
            // Tests membership, not sequence: either request may be missing or repeated, but a
            // different method or path fails the case.
            const std::string line = req.method + " " + req.target;
            EXPECT_TRUE(line == "GET /v1/veltro/info" || line == "HEAD /") << line;
        }
    }
}

// The row's name becomes the last part of the test name, as in
// Setups/Doctor.NamesTheCheckThatFails/EncryptedKey. GoogleTest requires these names to be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Setups, Doctor, testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

/// A TCP listener on loopback that accepts nothing and answers nothing.
class SilentListener {
public:
    // After listen the kernel completes incoming connections by itself and queues them, though
    // accept is never called. A client therefore connects at once and then waits for an answer
    // that does not come.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port asks the kernel for a free one, which getsockname reads back below;
        // parallel runs thus do not compete for a fixed port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// With no certificate files vesk speaks plain HTTP: the connection succeeds, and it is the wait
// for the response that has to be cut off.
TEST(DoctorBounds, APortThatNeverAnswersEndsWithinTheStepBound) {
    SilentListener silent;
    e2e::Home home;
    const auto start = std::chrono::steady_clock::now();
    auto r = e2e::vesk({.args = {"doctor", "-o", "json"},
                        .env = {{"QUARL_ADDRESS", "127.0.0.1"}, {"QUARL_PORT", std::to_string(silent.port())}},
                        .home = &home,
                        .timeout_s = 30});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 1) << r.out;
    auto records = doctorChecks(r.out);
    ASSERT_EQ(records.size(), kCheckNames.size());
    // Index 6 is "head node" in kCheckNames; the size assertion above keeps the index in range.
    EXPECT_EQ(records[6].status, "failed") << records[6].fact;
    EXPECT_TRUE(records[6].hasHint);
    // The lower limit shows that the wait ran its full time instead of failing early. The upper
    // one leaves 10 seconds for the other steps and for process start.
    EXPECT_GE(took, std::chrono::seconds(5)) << "the default bound is 5s";
    EXPECT_LT(took, std::chrono::seconds(15));
}

// The context's certificate pair makes vesk open a TLS handshake, which the listener leaves
// unanswered.
TEST(DoctorBounds, RequestTimeoutSetsTheBoundOfATlsHandshakeThatNeverEnds) {
    SilentListener silent;
    e2e::Home home;
    home.writeFile(".vesk/contexts/lab/address", "127.0.0.1:" + std::to_string(silent.port()) + "\n");
    home.writePrivateFile(".vesk/contexts/lab/BrenmoorClient.pem", pkiFile("client.pem"));
    home.writeFile(".vesk/contexts/lab/BrenmoorRootCA.crt", pkiFile("ca.crt"));
    const auto start = std::chrono::steady_clock::now();
    auto r = e2e::vesk({.args = {"doctor", "--context", "lab", "--request-timeout", "1s"}, .home = &home, .timeout_s = 30});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 1) << r.out;
    // In the text view the status is padded to seven columns and followed by a space, hence two
    // spaces after "failed".
    EXPECT_NE(r.out.find("failed  TLS: "), std::string::npos) << r.out;
    // The default bound of 5 seconds would exceed this limit, so passing shows that the 1 second
    // from the option was applied.
    EXPECT_LT(took, std::chrono::seconds(4)) << r.out;
}

TEST(DoctorView, OneLinePerCheckWithHintsBelowAndNoColourOffATerminal) {
    e2e::Home home;
    auto r = e2e::vesk({.args = {"doctor"}, .env = {{"QUARL_ADDRESS", "127.0.0.1"}, {"QUARL_PORT", "1"}}, .home = &home});
    EXPECT_EQ(r.status, 1);
    // The harness captures the output, so standard output is no terminal and no escape byte may
    // appear.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < r.out.size();) {
        auto end = r.out.find('\n', at);
        lines.push_back(r.out.substr(at, end - at));
        at = end + 1;
    }
    std::size_t checkLine = 0;
    for (const auto& line : lines) {
        // Hint lines are indented by eight columns, the width of the padded status, and do not
        // count as checks.
        if (line.starts_with("        hint: ")) continue;
        // Stops before the index leaves kCheckNames when more lines are printed than there are
        // checks; too few lines are caught after the loop.
        ASSERT_LT(checkLine, kCheckNames.size()) << r.out;
        EXPECT_NE(line.find(" " + kCheckNames[checkLine] + ": "), std::string::npos) << line;
        ++checkLine;
    }
    EXPECT_EQ(checkLine, kCheckNames.size()) << r.out;
    EXPECT_TRUE(r.out.starts_with("ok      address: 127.0.0.1 (environment), port 1 (environment)")) << r.out;
}

TEST(DoctorView, ColourOnlyOnATerminalAndNeverWithNoColor) {
    if (!e2e::findProgram("script")) GTEST_SKIP() << "script (a terminal for the run) is not installed";
    e2e::Home home;
    // Runs doctor on a pseudo-terminal made by script. With -e script returns the exit status of
    // the command, and /dev/null takes the typescript it would otherwise write to a file.
    auto onTerminal = [&](std::map<std::string, std::string> env) {
        // emplace leaves a key that is already present alone, so a value passed by the caller wins
        // over these defaults.
        env.emplace("QUARL_ADDRESS", "127.0.0.1");
        env.emplace("QUARL_PORT", "1");
        env.emplace("TERM", "xterm");
        return e2e::runProgram("script", {.args = {"-qec", VESK_BIN " doctor", "/dev/null"}, .env = env, .home = &home});
    };
    auto coloured = onTerminal({});
    EXPECT_EQ(coloured.status, 1) << coloured.out;
    // The padding lies inside the colour: "ok" is filled to seven columns, then comes the reset
    // and the separating space. 32 is green and 31 is red.
    EXPECT_NE(coloured.out.find("\x1b[32mok     \x1b[0m address: "), std::string::npos) << coloured.out;
    EXPECT_NE(coloured.out.find("\x1b[31mfailed \x1b[0m name and network: "), std::string::npos) << coloured.out;
    auto plain = onTerminal({{"NO_COLOR", "1"}});
    // Finding the uncoloured text first shows that the missing escape bytes below are not due to
    // empty output.
    EXPECT_NE(plain.out.find("failed  name and network: "), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << plain.out;
}

TEST(DoctorSsh, AKeyWithAPassPhraseThatTheAgentHoldsIsReady) {
    if (!e2e::findProgram("ssh-agent") || !e2e::findProgram("ssh-add")) GTEST_SKIP() << "no ssh-agent or ssh-add";
    Stage s;
    plainSim(s);
    // Must be the first sshKey call, because front() below is taken as this key's directory; the
    // next call adds a second directory for the host key.
    const std::string key = sshKey(s, "pass phrase");
    s.home.writeFile(".ssh/known_hosts", "127.0.0.1 " + e2e::readFile(sshKey(s, "") + ".pub"));
    const std::string dir = s.dirs.front()->path();
    const std::string socket = dir + "/agent.sock", askpass = dir + "/askpass";
    e2e::writeFile(askpass, "#!/bin/sh\necho 'pass phrase'\n");
    // ssh-add executes this script to get the passphrase, so it needs the execute bit.
    fs::permissions(askpass, fs::perms::owner_all);
    // With -D the agent stays in the foreground, so the process started here is the agent itself,
    // and -a fixes the socket path that the later steps use.
    e2e::Daemon agent({*e2e::findProgram("ssh-agent"), "-D", "-a", socket}, dir + "/agent.log", SIGTERM);
    // Waits for the agent to create its socket, at most 100 times 20 ms, or 2 seconds. If it never
    // appears, the ssh-add assertion below fails.
    for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The forced askpass makes ssh-add take the passphrase from the script even when the tests run
    // on a terminal, where it would otherwise prompt.
    auto added = e2e::runProgram("ssh-add", {.args = {key},
                                             .env = {{"SSH_AUTH_SOCK", socket},
                                                     {"SSH_ASKPASS", askpass},
                                                     {"SSH_ASKPASS_REQUIRE", "force"},
                                                     {"DISPLAY", ":0"}},
                                             .home = &s.home});
    ASSERT_EQ(added.status, 0) << added.out << added.err;
    s.env["SSH_AUTH_SOCK"] = socket;
    auto r = e2e::vesk({.args = {"doctor", "-o", "json", "-k", key}, .env = s.env, .home = &s.home});
    // If the check were absent, doctorCheck would return an empty record, whose status also
    // differs from "ok".
    auto copies = e2e::doctorCheck(r.out, "copies over SSH");
    EXPECT_EQ(copies.status, "ok") << copies.fact;
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(DoctorHelp, TheCommandTableListsIt) {
    auto help = e2e::vesk({.args = {"doctor", "--help"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("vesk doctor"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--key"), std::string::npos) << help.out;
    auto top = e2e::vesk({.args = {"--help"}});
    EXPECT_NE(top.out.find("doctor"), std::string::npos) << top.out;
    // The script carries the command names as plain text, so a search is enough here; its
    // behaviour in bash is tested with the other completions.
    auto completion = e2e::vesk({.args = {"completion", "bash"}});
    EXPECT_NE(completion.out.find("doctor"), std::string::npos);
    auto bad = e2e::vesk({.args = {"doctor", "-o", "table"}});
    EXPECT_EQ(bad.status, 1);
}

}  // namespace
