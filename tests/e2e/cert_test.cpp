// The credential commands: cert generate, cert get-ca and get-pem.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <set>

#include <fmt/format.h>

#include "e2e/harness.h"
#include "e2e/sim_suite.h"
#include "e2e/scp_stand_in.h"

namespace {

namespace fs = std::filesystem;

// The period in the simulator's own certificates, used where a test does not set an answer with
// answer().
const std::string kValidity = "2025-01-01T00:00:00Z - 2026-01-01T00:00:00Z";

// Adds scripted answers to the simulator suite. A test that sets none gets the simulator's normal
// certificates.
class CertTest : public e2e::SimSuite {
protected:
    // Makes the simulator answer a GET of `path` with this status and body. The body is pasted
    // between quotes in a JSON document, so its own quotes and backslashes have to be escaped by
    // the caller; the doubled braces are how fmt writes a literal one. The path is given without a
    // query, and still applies to requests that carry ?commonName=.
    void answer(const std::string& path, int status, const std::string& body) {
        sim().fault(fmt::format(R"({{"method":"GET","path":"{}","status":{},"body":"{}"}})", path, status, body));
    }
};


// The layout used when there is content to show. Two newlines follow the content, so a PEM text
// that ends in its own newline is followed by two empty lines.
std::string longForm(const std::string& name, const std::string& validity, const std::string& content) {
    return "Common certificate details:\nCommon Name: " + name + "\nValidity: " + validity + "\nContent:\n" +
           content + "\n\n";
}

// The layout for a certificate without content: other labels, and tabs before them.
std::string shortForm(const std::string& name, const std::string& validity) {
    return "Common certificate details:\n\tName: " + name + "\n\tValidity: " + validity + "\n\n";
}

// ---- cert generate ---------------------------------------------------------

TEST_F(CertTest, GenerateAsksWithTheEscapedNameAndShowsTheDecodedContent) {
    auto outcome = e2e::vesk(run({"cert", "generate", "-n", "ops team/a&b"}));
    EXPECT_EQ(outcome.status, 0);
    auto got = sim().requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "GET");
    // The name is a query value, so its "&" has to be sent as %26 or it would end the parameter
    // and lose the "b". The space and the slash are escaped as %20 and %2F, while the output below
    // shows the name as it was typed.
    EXPECT_EQ(got[0].target, "/v1/veltro/certificate/client?commonName=ops%20team%2Fa%26b");
    EXPECT_EQ(got[0].header("Accept"), "application/json");
    const std::string head = warning() + "Common certificate details:\nCommon Name: ops team/a&b\nValidity: " +
                             kValidity + "\nContent:\n-----BEGIN CERTIFICATE-----\n";
    // The start and the end are compared, which proves that the content was decoded from base64 to
    // PEM without fixing the certificate's body in the test.
    EXPECT_TRUE(outcome.out.starts_with(head)) << outcome.out;
    EXPECT_TRUE(outcome.out.ends_with("\n-----END CERTIFICATE-----\n\n\n")) << outcome.out;
}

// One answer to cert generate and what the command makes of it. `status` is the HTTP status and
// `exit` the program's own: a 200 whose content cannot be decoded still exits with 0.
struct GenerateCase {
    std::string name;
    int status;
    std::string body;  ///< JSON-escaped for the fault
    int exit;
    std::string out;  ///< after the warning; a trailing "..." checks only the start
};

void PrintTo(const GenerateCase& c, std::ostream* os) { *os << c.name; }

class Generate : public CertTest, public testing::WithParamInterface<GenerateCase> {};

// Content is decoded in groups of four characters, and the groups before a fault are kept. In
// "Zm9vYmFyYm*6" the groups Zm9v and YmFy give "foobar" and the "*" is at index 10, the number in
// the message. In "-abc" the fault is at index 0, nothing is decoded, and the short form is shown
// as for empty content.
TEST_P(Generate, PrintsWhatTheAnswerGives) {
    const auto& c = GetParam();
    answer("/v1/veltro/certificate/client", c.status, c.body);
    auto outcome = e2e::vesk(run({"cert", "generate", "--name", "alice"}));
    EXPECT_EQ(outcome.status, c.exit);
    // The three dots are a marker in the case and not part of the output, so they are cut off
    // before the comparison. TwoValues uses this because the rest of its message is the JSON
    // parser's own wording.
    if (c.out.ends_with("...")) {
        EXPECT_TRUE(outcome.out.starts_with(warning() + c.out.substr(0, c.out.size() - 3))) << outcome.out;
    } else {
        EXPECT_EQ(outcome.out, warning() + c.out);
    }
}

// "LS0tLS1CRUdJTi0tLS0tCmFiYwotLS0tLUVORC0tLS0tCg==" is the base64 of "-----BEGIN-----\nabc\n-----END-----\n".
INSTANTIATE_TEST_SUITE_P(
    Answers, Generate,
    testing::Values(
        GenerateCase{"Valid", 200,
                     R"({\"CommonName\":\"alice\",\"Validity\":\"v1\",\"Content\":\"LS0tLS1CRUdJTi0tLS0t\\nCmFiYwotLS0tLUVORC0tLS0tCg==\"})",
                     0, longForm("alice", "v1", "-----BEGIN-----\nabc\n-----END-----\n")},
        GenerateCase{"BrokenContentKeepsTheGroupsBeforeTheFault", 200,
                     R"({\"CommonName\":\"alice\",\"Validity\":\"v1\",\"Content\":\"Zm9vYmFyYm*6\"})", 0,
                     "Failed to base64 decode content: illegal base64 data at input byte 10\n" +
                         longForm("alice", "v1", "foobar")},
        GenerateCase{"BrokenFromTheStartShowsTheShortForm", 200,
                     R"({\"CommonName\":\"alice\",\"Validity\":\"v1\",\"Content\":\"-abc\"})", 0,
                     "Failed to base64 decode content: illegal base64 data at input byte 0\n" +
                         shortForm("alice", "v1")},
        GenerateCase{"EmptyContent", 200, R"({\"CommonName\":\"alice\",\"Validity\":\"v1\",\"Content\":\"\"})", 0,
                     shortForm("alice", "v1")},
        GenerateCase{"Refused", 403, R"({\"error\":\"no\"})", 1,
                     "Failed to get cert: received error status code: 403\n"},
        GenerateCase{"TwoValues", 200, R"({\"CommonName\":\"a\"} {})", 1, "Failed to unmarshal result: ..."}),
    [](const auto& info) { return info.param.name; });

// The expected output has no pem warning and the simulator sees no request: the missing name is
// reported before either could happen.
TEST_F(CertTest, GenerateNeedsAName) {
    auto outcome = e2e::vesk(run({"cert", "generate"}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "Must specify a name for the new common certificate.\n");
    EXPECT_TRUE(sim().requests().empty());
}

// ---- cert get-ca -----------------------------------------------------------

TEST_F(CertTest, GetCaShowsTheCertificateAsReceived) {
    auto plain = e2e::vesk(run({"cert", "get-ca"}));
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, warning() + shortForm("Quarl Client CA", kValidity));
    auto got = sim().requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].target, "/v1/veltro/certificate/client-ca");

    // The "*" is not a base64 character, so a command that decoded this would report an error.
    // get-ca is expected to print the content exactly as it came.
    answer("/v1/veltro/certificate/client-ca", 200, R"({\"CommonName\":\"CA\",\"Validity\":\"v\",\"Content\":\"Zm9v*\"})");
    auto withContent = e2e::vesk(run({"cert", "get-ca"}));
    EXPECT_EQ(withContent.status, 0);
    EXPECT_EQ(withContent.out, warning() + longForm("CA", "v", "Zm9v*"));
}

TEST_F(CertTest, GetCaFailures) {
    // The body is empty, so the message has to come from the status alone, without any attempt to
    // read the answer as JSON.
    answer("/v1/veltro/certificate/client-ca", 500, "");
    auto refused = e2e::vesk(run({"cert", "get-ca"}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, warning() + "Failed to get cert: received error status code: 500\n");

    // Valid JSON with a number where a string belongs, so it is the field's type that fails and
    // not the syntax. The check covers the start of the message, as the detail after it is the
    // parser's.
    answer("/v1/veltro/certificate/client-ca", 200, R"({\"CommonName\":7})");
    auto wrongType = e2e::vesk(run({"cert", "get-ca"}));
    EXPECT_EQ(wrongType.status, 1);
    EXPECT_TRUE(wrongType.out.starts_with(warning() + "Failed to unmarshal certificate json data: ")) << wrongType.out;
}

// ---- get-pem ---------------------------------------------------------------

class GetPem : public CertTest {
protected:
    void SetUp() override {
        CertTest::SetUp();
        remote_ = home_.path() + "/../head-node";
        fs::create_directories(remote_ + "/etc/nginx/ssl");
        e2e::writeFile(remote_ + "/etc/nginx/ssl/client.pem", "client certificate and key\n");
        e2e::writeFile(remote_ + "/etc/nginx/ssl/BrenmoorRootCA.crt", "root CA\n");
        scp_ = std::make_unique<e2e::ScpStandIn>(remote_);
    }

    e2e::Run pemRun(std::vector<std::string> args) {
        auto r = run(std::move(args));
        r.env["QUARL_ADDRESS"] = "head.example";
        r.path_prepend = {scp_->dir()};
        return r;
    }
    /// The copy went to a temporary name beginning with `stagedPrefix`, beside the final file.
    static void expectCopy(const std::vector<std::string>& call, const std::string& remoteFile,
                           const std::string& stagedPrefix) {
        // Stops here on a wrong count, because the lines below read three elements and then
        // call[3]. An ASSERT returns from this function alone; the calling test goes on.
        ASSERT_EQ(call.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(call.begin(), call.begin() + 3),
                  (std::vector<std::string>{"-i", "/keys/id", "rocky@head.example:/etc/nginx/ssl/" + remoteFile}));
        EXPECT_TRUE(call[3].starts_with(stagedPrefix)) << call[3];
    }
    // Includes names that begin with a dot, so a staged copy that was left behind shows up. The
    // set makes the comparison independent of the directory's order.
    static std::set<std::string> entriesOf(const std::string& dir) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
    // The mask removes the file type from st_mode and keeps the permission, set-ID and sticky
    // bits, so the result can be compared with a plain octal mode. If stat fails, the check
    // reports the path and the zeroed struct gives 0.
    mode_t modeOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }

    // Plays the head node's root directory: a remote path such as /etc/nginx/ssl/client.pem is
    // looked up below it.
    std::string remote_;
    std::unique_ptr<e2e::ScpStandIn> scp_;
};

TEST_F(GetPem, CreatesAPrivateDirectoryAndCopiesBothFiles) {
    const std::string dir = home_.veskDir();
    // A child process inherits the file-creation mask, so it is set around the run and then
    // restored for the tests that follow. Under 022 an ordinary mkdir with mode 0777 would give
    // 0755, so the 0700 checked below has to be asked for by the program.
    mode_t old = ::umask(022);
    auto first = e2e::vesk(pemRun({"get-pem", "-k", "/keys/id"}));
    ::umask(old);

    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, warning() + "Pem file downloaded successfully to " + dir + "\n");
    EXPECT_EQ(modeOf(dir), 0700u) << "the directory will hold a private key";
    EXPECT_EQ(home_.readFile(".vesk/BrenmoorClient.pem"), "client certificate and key\n");
    EXPECT_EQ(home_.readFile(".vesk/BrenmoorRootCA.crt"), "root CA\n");
    auto calls = scp_->calls();
    ASSERT_EQ(calls.size(), 2u);
    expectCopy(calls[0], "client.pem", dir + "/.BrenmoorClient.pem.");
    expectCopy(calls[1], "BrenmoorRootCA.crt", dir + "/.BrenmoorRootCA.crt.");
    // Both copies were made under temporary names, so finding just the two final names shows that
    // each was renamed into place.
    EXPECT_EQ(entriesOf(dir), (std::set<std::string>{"BrenmoorClient.pem", "BrenmoorRootCA.crt"}));

    // A second run finds the directory (and now the client file) and copies again.
    e2e::writeFile(remote_ + "/etc/nginx/ssl/BrenmoorRootCA.crt", "new root CA\n");
    auto second = e2e::vesk(pemRun({"get-pem", "--key", "/keys/id"}));
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "Pem file downloaded successfully to " + dir + "\n");
    EXPECT_EQ(home_.readFile(".vesk/BrenmoorRootCA.crt"), "new root CA\n");
    EXPECT_EQ(scp_->calls().size(), 4u);
    EXPECT_TRUE(sim().requests().empty()) << "get-pem makes no request";
}

// Copies fail at either call, with or without a pair already there: the
// pair is replaced whole or not at all, and no staged copy is left.
struct PairCase {
    std::string name;
    // One step for each scp call in order: "copy" lets it succeed, and "fail" followed by a text
    // makes it fail with that text as its error.
    std::vector<std::string> plan;  ///< the scp calls' steps
    bool oldPair;                   ///< a working pair is there before
    std::string failure;            ///< the output after "Failed to retrieve pem file: "
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class GetPemPair : public GetPem, public testing::WithParamInterface<PairCase> {};

// The old files hold text that differs from the remote ones, so a pair of which one half was
// replaced is noticed. Without an old pair the pem warning is expected, and the directory that the
// run created stays behind empty.
TEST_P(GetPemPair, IsReplacedWholeOrNotAtAll) {
    const auto& c = GetParam();
    if (c.oldPair) {
        home_.writeFile(".vesk/BrenmoorClient.pem", "old client\n");
        home_.writeFile(".vesk/BrenmoorRootCA.crt", "old CA\n");
    }
    scp_->plan(c.plan);
    auto outcome = e2e::vesk(pemRun({"get-pem", "-k", "/keys/id"}));
    EXPECT_EQ(outcome.status, 1);
    // c.failure already ends with the newline scp wrote and the program adds its own, so the
    // output ends in two.
    EXPECT_EQ(outcome.out, (c.oldPair ? "" : warning()) + "Failed to retrieve pem file: " + c.failure + "\n");
    if (c.oldPair) {
        EXPECT_EQ(home_.readFile(".vesk/BrenmoorClient.pem"), "old client\n");
        EXPECT_EQ(home_.readFile(".vesk/BrenmoorRootCA.crt"), "old CA\n");
        EXPECT_EQ(entriesOf(home_.veskDir()), (std::set<std::string>{"BrenmoorClient.pem", "BrenmoorRootCA.crt"}));
    } else {
        EXPECT_EQ(entriesOf(home_.veskDir()), std::set<std::string>{});
    }
}

// The cases where the second copy fails are the telling ones: the first copy has succeeded by
// then, yet the old client file must still be there. That holds only if neither file is moved into
// place before both have been fetched.
INSTANTIATE_TEST_SUITE_P(
    Copies, GetPemPair,
    testing::Values(PairCase{"SecondFailsOverAPair", {"copy", "fail scp: BrenmoorRootCA.crt: No such file"}, true,
                             "scp: BrenmoorRootCA.crt: No such file\n"},
                    PairCase{"SecondFailsOnFirstUse", {"copy", "fail scp: Connection closed"}, false,
                             "scp: Connection closed\n"},
                    PairCase{"FirstFailsOverAPair", {"fail Permission denied (publickey)."}, true,
                             "Permission denied (publickey).\n"}),
    [](const auto& info) { return info.param.name; });

TEST_F(GetPem, AFailedFirstCopyStopsBeforeTheSecond) {
    // The failure is tied to the remote file's name and not to a position in a plan. The single
    // recorded call then shows that the root certificate was not even tried.
    scp_->failOn("client.pem", "Permission denied (publickey).\n");
    auto outcome = e2e::vesk(pemRun({"get-pem", "-k", "/keys/id"}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, warning() + "Failed to retrieve pem file: Permission denied (publickey).\n\n");
    EXPECT_EQ(scp_->calls().size(), 1u);
}

// The client file holds the private key: 0600 in a directory of mode 0700,
// whatever the file-creation mask and whatever the modes were before.
TEST_F(GetPem, TheKeyIsTheOwnersAloneWhateverTheMask) {
    const std::string dir = home_.veskDir();
    // The masks pull in different directions: 077 would reduce a plainly created root certificate
    // to 0600, and 0 would leave a plainly created key open to others. The same three modes are
    // expected under each, so they cannot come from the mask.
    for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        // Each pass puts back an old key file and opens up the modes, so the run has to tighten
        // what it finds and not just create new files correctly. The mask is changed after this,
        // so it does not affect the preparation.
        home_.writeFile(".vesk/BrenmoorClient.pem", "old client\n");
        fs::permissions(dir, fs::perms(0755));
        fs::permissions(dir + "/BrenmoorClient.pem", fs::perms(0644));
        mode_t old = ::umask(mask);
        auto outcome = e2e::vesk(pemRun({"get-pem", "-k", "/keys/id"}));
        ::umask(old);
        EXPECT_EQ(outcome.status, 0) << outcome.out;
        EXPECT_EQ(modeOf(dir), 0700u) << "umask " << mask;
        EXPECT_EQ(modeOf(dir + "/BrenmoorClient.pem"), 0600u) << "umask " << mask;
        EXPECT_EQ(modeOf(dir + "/BrenmoorRootCA.crt"), 0644u) << "umask " << mask;
    }
}

// Where no staged copy can be made, get-pem says where and why at once
// instead of looking for a free name for ever.
TEST_F(GetPem, AVeskThatIsAFileIsReportedAtOnce) {
    home_.writeFile(".vesk", "not a directory\n");
    auto outcome = e2e::vesk(pemRun({"get-pem", "-k", "/keys/id"}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "Failed to retrieve pem file: cannot create a file in " + home_.veskDir() +
                               ": Not a directory\n");
    // The obstacle has to survive: the run may neither replace the file with a directory nor
    // change its mode.
    EXPECT_EQ(home_.readFile(".vesk"), "not a directory\n");
    EXPECT_EQ(modeOf(home_.veskDir()), 0644u) << "a file is no directory to make private";
    EXPECT_TRUE(scp_->calls().empty());
}

TEST_F(GetPem, AnUnsearchableDirectoryIsReportedAtOnce) {
    // The home directory is the user's, its .vesk root's own and closed.
    fs::create_directories(home_.veskDir());
    // The order matters: the home is handed to the user first, and .vesk is given back to root
    // afterwards. With mode 0700 the user then can neither list .vesk nor create a file in it,
    // though the home itself is theirs.
    home_.chownTo(65534);
    ASSERT_EQ(::chown(home_.veskDir().c_str(), 0, 0), 0);
    fs::permissions(home_.veskDir(), fs::perms(0700));
    auto r = pemRun({"get-pem", "-k", "/keys/id"});
    r.uid = 65534;
    auto outcome = e2e::vesk(r);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "Failed to retrieve pem file: cannot create a file in " + home_.veskDir() +
                               ": Permission denied\n");
    EXPECT_TRUE(scp_->calls().empty());
}

TEST_F(GetPem, SystemWideNeedsRoot) {
    // The user owns the home, so creating .vesk there would succeed. Its absence afterwards shows
    // that -s was refused before any directory was made, not that the attempt failed.
    home_.chownTo(65534);
    auto r = pemRun({"get-pem", "-k", "/keys/id", "-s"});
    r.uid = 65534;
    auto outcome = e2e::vesk(r);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, warning() + "Must be superuser to specify \"-s\" flag\n");
    EXPECT_FALSE(home_.exists(".vesk"));
    EXPECT_TRUE(scp_->calls().empty());
}

TEST_F(GetPem, SystemWideAsRootInstallsBothFilesForEveryUser) {
    // The system directory is a private one bound over /etc/ssl/certs in a
    // mount namespace of the run's own, so the machine's store is not touched.
    if (::getuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
    const std::string certs = home_.path() + "/../system-certs";
    fs::create_directories(certs);
    // Tries the same unshare options with a command that does nothing, since a container can
    // forbid mount namespaces even to root. The test is then skipped instead of failing for a
    // reason unrelated to get-pem.
    e2e::Run probe = pemRun({"-m", "--propagation", "private", "true"});
    if (e2e::runProgram("unshare", probe).status != 0) GTEST_SKIP() << "mount namespaces are not available";

    // sh takes the first argument after the script as $0, here the private directory, and the rest
    // as "$@", the get-pem command. The && keeps get-pem from running against the real store if
    // the mount fails, and exec makes its exit status that of the run. Private propagation keeps
    // the mount from spreading outside the namespace.
    auto r = pemRun({"-m", "--propagation", "private", "sh", "-c",
                     "mount --bind \"$0\" /etc/ssl/certs && exec \"$@\"", certs, VESK_BIN, "get-pem", "-k",
                     "/keys/id", "-s"});
    auto outcome = e2e::runProgram("unshare", r);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, warning() + "Pem file downloaded successfully to /etc/ssl/certs\n");
    // The bind mount has gone with its namespace, but what was written through it is in the
    // directory behind it, so the test reads the files there. The scp calls below still name
    // /etc/ssl/certs, the path the run itself saw.
    EXPECT_EQ(e2e::readFile(certs + "/BrenmoorClient.pem"), "client certificate and key\n");
    EXPECT_EQ(e2e::readFile(certs + "/BrenmoorRootCA.crt"), "root CA\n");
    EXPECT_EQ(entriesOf(certs), (std::set<std::string>{"BrenmoorClient.pem", "BrenmoorRootCA.crt"}));
    auto calls = scp_->calls();
    ASSERT_EQ(calls.size(), 2u);
    expectCopy(calls[0], "client.pem", "/etc/ssl/certs/.BrenmoorClient.pem.");
    expectCopy(calls[1], "BrenmoorRootCA.crt", "/etc/ssl/certs/.BrenmoorRootCA.crt.");
    EXPECT_FALSE(home_.exists(".vesk")) << "nothing goes to the home directory";
}

TEST_F(GetPem, ADirectoryThatCannotBeCreatedIsReported) {
    // The home directory belongs to root; the run does not.
    auto r = pemRun({"get-pem", "-k", "/keys/id"});
    r.uid = 65534;
    auto outcome = e2e::vesk(r);
    // The message names the directory three times: in the program's own words, in the mkdir error
    // and in the advice. No copy is tried without a place to put it.
    const std::string dir = home_.veskDir();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, warning() + "Failed to create directory " + dir + ": mkdir " + dir +
                               ": Permission denied\nPlease create directory " + dir + " and try again\n");
    EXPECT_TRUE(scp_->calls().empty());
}

TEST_F(GetPem, NeedsAKey) {
    // Passes -s to show the order of the checks: the missing key is reported before the directory,
    // the superuser rule or the pem warning come into play. The message has no newline at its end.
    auto outcome = e2e::vesk(pemRun({"get-pem", "-s"}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "Must specify key path.");
    EXPECT_FALSE(home_.exists(".vesk"));
    EXPECT_TRUE(scp_->calls().empty());
}

}  // namespace
