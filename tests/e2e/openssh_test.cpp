// The copies from the head node with the real scp against a real sshd. The
// sshd runs in a mount namespace of its own, where the account files hold
// the login "rocky", /run is private and /etc/nginx/ssl holds the head
// node's client file and CA; it listens on port 22 of a loopback address
// that also carries the simulator's TLS listener, so that one host name
// serves both the REST requests and the copies, as on a head node.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "e2e/doctor_records.h"
#include "e2e/harness.h"
#include "e2e/peers.h"

namespace {

namespace fs = std::filesystem;

// The known_hosts line, sshd's ListenAddress, the simulator's TLS address and QUARL_ADDRESS all
// use this value, and must agree for the copies to reach the same host as the requests.
const std::string kHeadIp = "127.0.0.72";

/// A user and group id that the machine's account database does not know.
uid_t freeId() {
    // One number serves as both user and group id in the account files and in chown, so it has to
    // be free in both databases.
    for (uid_t id = 4242;; ++id) {
        if (!getpwuid(id) && !getgrgid(id)) return id;
    }
}

/// The head node's SSH side: keys, account files, the client files under
/// /etc/nginx/ssl, and sshd running in its private mount namespace.
class SshHeadNode {
public:
    /// Starts sshd, or tells in `skip` why this machine cannot have it.
    static std::unique_ptr<SshHeadNode> start(std::string& skip) {
        // A null result has two meanings. With skip filled in, the machine lacks something and the
        // tests are skipped; with skip left empty, sshd should have run but did not, and the tests
        // fail.
        if (getuid() != 0) {
            skip = "needs root for a private mount namespace and port 22";
            return nullptr;
        }
        if (!fs::is_directory("/etc/nginx")) {
            skip = "no /etc/nginx to mount the head node's files over (scripts/install-deps installs nginx-light)";
            return nullptr;
        }
        if (auto why = e2e::cannotListen(kHeadIp, 22); !why.empty()) {
            skip = why;
            return nullptr;
        }
        try {
            // A trial run of the same unshare options that sshd is started with later, so a
            // machine that forbids them leads to a skip and not to a failure.
            e2e::runOrThrow({"unshare", "-m", "--propagation", "private", "true"});
        } catch (const std::exception& e) {
            skip = std::string("mount namespaces are not available: ") + e.what();
            return nullptr;
        }
        // The constructor is private, which std::make_unique cannot call.
        auto node = std::unique_ptr<SshHeadNode>(new SshHeadNode());
        if (auto why = node->sshd_->waitForListener(kHeadIp, 22); !why.empty()) {
            // The log is read here because the temporary directory that holds it goes away with
            // node on return.
            ADD_FAILURE() << "sshd: " << why << "\n" << e2e::readFile(node->dir_.path() + "/sshd.log");
            return nullptr;
        }
        return node;
    }

    /// The private key whose public half sshd accepts for rocky.
    std::string rockyKey() const { return dir_.path() + "/rocky_key"; }
    /// A private key that sshd does not accept.
    std::string strangerKey() const { return dir_.path() + "/stranger_key"; }
    /// A known_hosts line for the host key.
    std::string knownHostsLine() const { return kHeadIp + " " + e2e::readFile(dir_.path() + "/host_key.pub"); }
    std::string log() const { return e2e::readFile(dir_.path() + "/sshd.log"); }

private:
    SshHeadNode() : dir_("vesk-sshd") {
        const std::string d = dir_.path();
        // sshd reads the authorised keys as rocky, who must reach them.
        fs::permissions(d, fs::perms(0755));
        const uid_t id = freeId();
        // The empty -N sets no passphrase, so ssh never has to ask for one. The stranger's key is
        // made just like rocky's; it differs only in being left out of authorized_keys.
        for (const char* key : {"host_key", "rocky_key", "stranger_key"}) {
            e2e::runOrThrow({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", key, "-f", d + "/" + key});
        }
        e2e::writeFile(d + "/authorized_keys", e2e::readFile(d + "/rocky_key.pub"));

        fs::create_directories(d + "/rocky");
        fs::create_directories(d + "/etc-nginx/ssl");
        const std::string ssl = d + "/etc-nginx/ssl";
        // The CA is renamed on the way in, while the client file keeps its name. Commands that
        // copy from the head node find the two under these names.
        fs::copy_file(e2e::pkiDir() + "/client.pem", ssl + "/client.pem");
        fs::copy_file(e2e::pkiDir() + "/ca.crt", ssl + "/BrenmoorRootCA.crt");
        fs::permissions(ssl + "/client.pem", fs::perms(0640));
        fs::permissions(ssl + "/BrenmoorRootCA.crt", fs::perms(0644));
        // Created by root, and the client file is closed to others, so without the change of owner
        // rocky could not read it and the copy would fail.
        for (const auto& p : std::vector<std::string>{d + "/rocky", ssl + "/client.pem", ssl + "/BrenmoorRootCA.crt"}) {
            if (::chown(p.c_str(), id, id) != 0) throw std::runtime_error("chown failed for " + p);
        }

        // A "*" password: no password login, yet the account is not locked.
        e2e::writeFile(d + "/passwd", e2e::readFile("/etc/passwd") +
                                          fmt::format("rocky:x:{0}:{0}:rocky:{1}/rocky:/bin/sh\n", id, d));
        // Both account files are the machine's own with one line added, so root and the other
        // accounts still resolve inside the namespace.
        e2e::writeFile(d + "/shadow", e2e::readFile("/etc/shadow") + "rocky:*:19000:0:99999:7:::\n");
        e2e::writeFile(d + "/group", e2e::readFile("/etc/group") + fmt::format("rocky:x:{}:\n", id));
        fs::permissions(d + "/shadow", fs::perms(0640));

        // With StrictModes on, sshd would also check the owners and modes of the directories above
        // authorized_keys, which lies outside rocky's home, and could refuse the key.
        // internal-sftp serves the copies without a separate sftp-server program.
        e2e::writeFile(d + "/sshd_config", fmt::format(R"(ListenAddress {ip}:22
HostKey {d}/host_key
PidFile {d}/sshd.pid
AuthorizedKeysFile {d}/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AllowUsers rocky
Subsystem sftp internal-sftp
LogLevel VERBOSE
)",
                                                       fmt::arg("ip", kHeadIp), fmt::arg("d", d)));

        // The mounts live and die with sshd's own mount namespace.
        const std::string script = R"(set -e
d=$0
mount -t tmpfs -o mode=0755 vesk-run /run
mkdir -m 0755 /run/sshd
mount --bind "$d/passwd" /etc/passwd
mount --bind "$d/shadow" /etc/shadow
mount --bind "$d/group" /etc/group
mount --bind "$d/etc-nginx" /etc/nginx
exec "$1" -D -e -f "$d/sshd_config"
)";
        // The full path matters: sshd refuses to start when it is called by a bare name.
        auto sshd = e2e::findProgram("sshd");
        if (!sshd) throw std::runtime_error("sshd not found: scripts/install-deps installs openssh-server");
        auto unshare = e2e::findProgram("unshare");
        // With sh -c the first word after the script becomes $0, here the directory, and the next
        // $1, here sshd. The script ends in exec and -D keeps sshd in the foreground, so SIGTERM
        // reaches sshd itself and not a shell around it. -e sends its messages to standard error,
        // for the log file named here.
        sshd_ = std::make_unique<e2e::Daemon>(
            std::vector<std::string>{*unshare, "-m", "--propagation", "private", "/bin/sh", "-c", script, d, *sshd},
            d + "/sshd.log", SIGTERM);
    }

    e2e::TempDir dir_;  // declared first: removed after sshd has stopped
    std::unique_ptr<e2e::Daemon> sshd_;
};

class OpenSsh : public testing::Test {
protected:
    // One head node and one simulator serve the whole suite, since making keys and starting sshd
    // for each test would be slow. OpenSshExport inherits this and is a suite of its own, so setup
    // and teardown run again for it on the same static members.
    static void SetUpTestSuite() {
        skip_ = new std::string;
        node_ = SshHeadNode::start(*skip_).release();
        if (!node_) return;
        // The simulator's TLS listener needs port 443 of the same address. When it is taken, node_
        // is set but sim_ stays null, and SetUp skips because skip_ now has text.
        if (auto why = e2e::cannotListen(kHeadIp, 443); !why.empty()) {
            *skip_ = why;
            return;
        }
        // The simulator writes export archives that rocky must be able to read.
        mode_t old = ::umask(022);
        sim_ = new e2e::Sim(e2e::Sim::start({.tls_ip = kHeadIp}));
        ::umask(old);
    }
    static void TearDownTestSuite() {
        // Deleting a null pointer does nothing, so this also works after a setup that stopped half
        // way. The pointers go back to null because the next suite uses the same ones.
        delete sim_;
        sim_ = nullptr;
        delete node_;
        node_ = nullptr;
        delete skip_;
        skip_ = nullptr;
    }
    void SetUp() override {
        // The skip comes before the ASSERT, so only a start that failed without a reason counts as
        // a failure.
        if (!skip_->empty()) GTEST_SKIP() << *skip_;
        ASSERT_TRUE(node_ && sim_) << "the head node did not start";
        // The simulator outlives the single test, so whatever an earlier one left in it is cleared
        // before this one begins.
        sim_->reset();
        sim_->config(R"({"job_ms":0})");
    }

    /// vesk from the home, with the head node as its address.
    e2e::Run run(std::vector<std::string> args) const {
        // Returns the description of a run, not its outcome, so a test can change it or hand it to
        // runProgram under another program. In that case args are the arguments of unshare or
        // setsid, with vesk among them.
        return {.args = std::move(args), .env = {{"QUARL_ADDRESS", kHeadIp}}, .home = &home_};
    }
    void trustHostKey() const { home_.writeFile(".ssh/known_hosts", node_->knownHostsLine()); }
    std::string warning() const {
        return "Warning, no pem file found in " + home_.path() + "/.vesk/ nor /etc/ssl/certs/. Defaulting to http\n";
    }
    // A set, because a directory lists its entries in no fixed order. The iterator throws when the
    // directory does not exist, so an empty result also says that it is there.
    static std::set<std::string> entriesOf(const std::string& dir) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
    // The mask drops the file type and keeps the permission bits together with the setuid, setgid
    // and sticky bits.
    static mode_t modeOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }

    e2e::Home home_;
    static SshHeadNode* node_;
    static e2e::Sim* sim_;
    static std::string* skip_;
};

SshHeadNode* OpenSsh::node_ = nullptr;
e2e::Sim* OpenSsh::sim_ = nullptr;
std::string* OpenSsh::skip_ = nullptr;

TEST_F(OpenSsh, GetPemCreatesAPrivateDirectoryWithByteIdenticalFiles) {
    trustHostKey();
    // Under 022 a plain mkdir gives 0755 and a plain new file 0644. The 0700 and 0600 expected
    // below must therefore be vesk's doing and not the effect of a strict mask on the machine.
    const mode_t mask = ::umask(022);
    auto r = e2e::vesk(run({"get-pem", "-k", node_->rockyKey()}));
    ::umask(mask);
    const std::string dir = home_.veskDir();
    EXPECT_EQ(r.status, 0) << r.out << node_->log();
    EXPECT_EQ(r.out, warning() + "Pem file downloaded successfully to " + dir + "\n");
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(dir + "/BrenmoorClient.pem"), 0600u) << "scp's mode would leave the private key readable";
    EXPECT_EQ(entriesOf(dir), (std::set<std::string>{"BrenmoorClient.pem", "BrenmoorRootCA.crt"}));
    // The file is client.pem on the head node and BrenmoorClient.pem in the home; only the name
    // may differ.
    EXPECT_EQ(home_.readFile(".vesk/BrenmoorClient.pem"), e2e::readFile(e2e::pkiDir() + "/client.pem"));
    EXPECT_EQ(home_.readFile(".vesk/BrenmoorRootCA.crt"), e2e::readFile(e2e::pkiDir() + "/ca.crt"));

    // The copied files are the ones the next command connects with.
    auto info = e2e::vesk(run({"veltro", "info"}));
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_EQ(info.err, "") << "no warning about the files' modes";
    EXPECT_TRUE(info.out.starts_with("{\n")) << info.out;
}

TEST_F(OpenSsh, GetPemSystemWideGoesToAPrivateEtcSslCerts) {
    trustHostKey();
    const std::string certs = home_.path() + "/../system-certs";
    fs::create_directories(certs);
    // sh takes certs as $0 for the mount and runs the remaining words, from VESK_BIN on, as "$@".
    // The mount exists only in the new namespace, so the machine's own /etc/ssl/certs stays as it
    // is and the copied files can be read from certs afterwards.
    auto r = run({"-m", "--propagation", "private", "sh", "-c", "mount --bind \"$0\" /etc/ssl/certs && exec \"$@\"",
                  certs, VESK_BIN, "get-pem", "-k", node_->rockyKey(), "-s"});
    auto outcome = e2e::runProgram("unshare", r);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out, warning() + "Pem file downloaded successfully to /etc/ssl/certs\n");
    EXPECT_EQ(entriesOf(certs), (std::set<std::string>{"BrenmoorClient.pem", "BrenmoorRootCA.crt"}));
    EXPECT_EQ(e2e::readFile(certs + "/BrenmoorClient.pem"), e2e::readFile(e2e::pkiDir() + "/client.pem"));
    EXPECT_EQ(e2e::readFile(certs + "/BrenmoorRootCA.crt"), e2e::readFile(e2e::pkiDir() + "/ca.crt"));
    // With -s nothing may be created in the home, not even an empty directory.
    EXPECT_FALSE(home_.exists(".vesk"));
}

// The parameter says whether -l is passed to the export.
class OpenSshExport : public OpenSsh, public testing::WithParamInterface<bool> {};

TEST_P(OpenSshExport, CopiesAnArchiveWhoseDigestMatchesTheServers) {
    trustHostKey();
    // With the client files in place no warning is printed, which is why the output below can
    // start with the job line.
    home_.installCerts(e2e::pkiDir() + "/client.pem", e2e::pkiDir() + "/ca.crt");
    std::vector<std::string> args = {"veltro", "export", "-k", node_->rockyKey()};
    if (GetParam()) args.push_back("-l");
    auto r = e2e::vesk(run(args));
    EXPECT_EQ(r.status, 0) << r.out << node_->log();

    const std::string lead = "Exported data ";
    auto at = r.out.rfind(lead);
    ASSERT_NE(at, std::string::npos) << r.out;
    // Cuts out the word after the lead. For "Exported data export_1.tgz downloaded" at is 0, the
    // lead is 14 long and the next space is at 26, so 26 - 0 - 14 gives the 12 characters of the
    // name.
    const std::string name = r.out.substr(at + lead.size(), r.out.find(' ', at + lead.size()) - at - lead.size());
    // Checked with an ASSERT before the name becomes part of a path under /tmp that is read and
    // later removed.
    ASSERT_TRUE(name.starts_with("export_") && name.ends_with(".tgz")) << name;
    const std::string onServer = "/tmp/" + name;
    EXPECT_EQ(e2e::sha256Hex(home_.readFile(name)), e2e::sha256Hex(e2e::readFile(onServer)));
    EXPECT_TRUE(r.out.starts_with("waiting for job id ")) << r.out;
    EXPECT_TRUE(r.out.ends_with(lead + name + " downloaded to current working directory\n")) << r.out;
    // The simulator writes to the machine's real /tmp, which sshd's namespace shares, so the
    // archive would stay behind after the run.
    fs::remove(onServer);
}

INSTANTIATE_TEST_SUITE_P(Logs, OpenSshExport, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithLogs" : "WithoutLogs"; });

TEST_F(OpenSsh, AnUnknownHostKeyWithoutATerminalFailsFastAndLeavesNothing) {
    // setsid: no controlling terminal, so ssh cannot ask whether to trust the key.
    auto r = run({"-w", VESK_BIN, "get-pem", "-k", node_->rockyKey()});
    // Longer than the 10 seconds allowed below, so a slow failure is still measured and reported
    // by that check.
    r.timeout_s = 30;
    auto started = std::chrono::steady_clock::now();
    auto outcome = e2e::runProgram("setsid", r);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.starts_with(warning() + "Failed to retrieve pem file: ")) << outcome.out;
    EXPECT_NE(outcome.out.find("Host key verification failed."), std::string::npos) << outcome.out;
    EXPECT_LT(took, std::chrono::seconds(10));
    // The directory is made before the copy is tried and stays behind empty, which entriesOf also
    // confirms by not throwing.
    EXPECT_TRUE(entriesOf(home_.veskDir()).empty()) << "no file, whole or partial";
    EXPECT_FALSE(home_.exists(".ssh/known_hosts")) << "the key was not taken on trust";
}

TEST_F(OpenSsh, AKeyThatIsNotAuthorisedFailsWithScpsMessage) {
    // The host key is known here, so the refusal can only be about the user's key.
    trustHostKey();
    auto r = e2e::vesk(run({"get-pem", "-k", node_->strangerKey()}));
    EXPECT_EQ(r.status, 1);
    // ssh and scp end their lines with a carriage return and a line feed, and their text is passed
    // on unchanged. The last \n is the one that closes the message.
    EXPECT_EQ(r.out, warning() + "Failed to retrieve pem file: rocky@" + kHeadIp +
                         ": Permission denied (publickey).\r\nscp: Connection closed\r\n\n");
    EXPECT_TRUE(entriesOf(home_.veskDir()).empty());
}

TEST_F(OpenSsh, DoctorFindsCopiesReadyWithAKnownHostKey) {
    trustHostKey();
    home_.installCerts(e2e::pkiDir() + "/client.pem", e2e::pkiDir() + "/ca.crt");
    auto r = e2e::vesk(run({"doctor", "-k", node_->rockyKey(), "-o", "json"}));
    EXPECT_EQ(r.status, 0) << r.out;
    // The name and fact of a check go into the message, so a failure tells which check was not ok
    // and what it found.
    for (const auto& c : e2e::doctorChecks(r.out)) EXPECT_EQ(c.status, "ok") << c.name << ": " << c.fact;
}

TEST_F(OpenSsh, DoctorGivesTheCommandThatAddsAnUnknownHostKeyAndAddsNothing) {
    auto r = e2e::vesk(run({"doctor", "-k", node_->rockyKey()}));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("failed  copies over SSH: "), std::string::npos) << r.out;
    // The command has the home's path written out, so the user can paste it as it stands.
    EXPECT_NE(r.out.find("ssh-keyscan -H " + kHeadIp + " >> " + home_.path() + "/.ssh/known_hosts"), std::string::npos)
        << r.out;
    // Doctor only reports: it neither adds the host key nor creates .vesk, in contrast to get-pem,
    // which leaves the directory behind even when it fails.
    EXPECT_FALSE(home_.exists(".ssh/known_hosts"));
    EXPECT_FALSE(home_.exists(".vesk"));
}

}  // namespace
