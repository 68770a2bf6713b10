// Servers that break the protocol, redirect, stall or never stop talking.
// Each case ends with status 1 and one clear message; a download leaves the
// old file as it was and no temporary file behind.
#include <gtest/gtest.h>

#include <dirent.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/fake_server.h"
#include "e2e/harness.h"

namespace {

using e2e::FakeReply;
using Then = FakeReply::Then;

// A loopback address, so the traffic of these tests stays on the machine. The fake servers below
// all take it, and the cases write "{addr}" because the full address is known only once a server
// exists.
const std::string kIp = "127.0.0.40";

// One scripted conversation: the command to run, the raw bytes the server answers with, and the
// exact output expected. Status 1 and the untouched files are the same for all cases, so they are
// checked in the test body instead.
struct BrokenCase {
    // Becomes the last part of the test's name through the lambda given to
    // INSTANTIATE_TEST_SUITE_P, so it has to be unique in the suite and made of letters and
    // digits.
    std::string name;
    std::vector<std::string> args;
    std::vector<FakeReply> replies;
    std::string out;  ///< after the warning; "{addr}" is the server's address
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of a
// dump of the object's bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// Takes the text by value, so the case's own string keeps its placeholders. Each search starts
// again at the front and ends when no placeholder is left, which requires that `addr` does not
// contain "{addr}" itself; the 6 is the length of that placeholder. JobPollCutInTheHeaders needs
// five replacements.
std::string filled(std::string text, const std::string& addr) {
    for (auto at = text.find("{addr}"); at != std::string::npos; at = text.find("{addr}"))
        text.replace(at, 6, addr);
    return text;
}

/// Entries of `dir` other than "." and "..".
std::vector<std::string> entries(const std::string& dir) {
    // Stays empty when the directory cannot be opened. The names come in the order readdir gives,
    // so a caller should not depend on their order.
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    return names;
}

const std::string kOld = "the tarball downloaded last week\n";

class BrokenFixture : public testing::Test {
protected:
    e2e::Home home_;
    // Built on request because the text holds the path of this test's own home directory. It is
    // expected before the command's other output, since these homes have no pem file.
    std::string warning() const {
        return "Warning, no pem file found in " + home_.path() + "/.vesk/ nor /etc/ssl/certs/. Defaulting to http\n";
    }
};

class BrokenServer : public BrokenFixture, public testing::WithParamInterface<BrokenCase> {};

// The server has to exist before the arguments are complete, because its address goes into them.
// The old tarball is also in place before the run, so the checks afterwards can tell an untouched
// file from a replaced or deleted one.
TEST_P(BrokenServer, FailsClearlyAndLeavesFilesAlone) {
    const auto& c = GetParam();
    e2e::FakeServer server(kIp, c.replies);
    home_.writeFile("slurm.tgz", kOld);
    std::vector<std::string> args = c.args;
    // The limit ends DownloadStalled, where the server sends 5 of 100 promised bytes and then goes
    // quiet; "2s" is the 2000 ms in that case's message.
    args.insert(args.end(), {"--address", server.address(), "--request-timeout", "2s"});
    auto outcome = e2e::vesk(e2e::Run{.args = args, .home = &home_});
    EXPECT_EQ(outcome.status, 1);
    // The whole output is compared, so a second message or a stray line fails the case as much as
    // a wrong one. Errors are expected on standard output, with standard error empty.
    EXPECT_EQ(outcome.out, warning() + filled(c.out, server.address()));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(home_.readFile("slurm.tgz"), kOld);
    // What remains after the two known names are taken out was left by the run, such as a partial
    // download. Erasing a name that is not there does nothing, so .vesk may or may not exist.
    auto left = entries(home_.path());
    std::erase(left, ".vesk");
    std::erase(left, "slurm.tgz");
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(left.empty()) << left.front();
}

// The status line is complete but the first header stops in the middle of its name, so a client
// has a status of 200 and still no usable answer.
const std::string kCutHeaders = "HTTP/1.1 200 OK\r\nContent-Ty";
// The Location carries an escape sequence that sets a terminal's title, to show that the error
// message escapes it. The body is a complete job answer of exactly 17 bytes, so a client that
// overlooked the 302 would find a job ID to report as success.
const std::string kRedirect =
    "HTTP/1.1 302 Found\r\nLocation: http://elsewhere.example/\x1b]0;x\a\r\nContent-Length: 17\r\n\r\n{\"JobId\":\"0042\"}\n";
// Still holds "{addr}", which filled() replaces in the test. The redirect case does not use it,
// because that message names the target and not the request.
const std::string kDownload = "Failed to download slurm: GET http://{addr}/v1/veltro/download/slurm: ";
const std::string kClosedEarly = "the connection closed before the end of the answer's headers\n";
const std::string kRedirected =
    "the server redirected the request with status code 302 to \"http://elsewhere.example/\\u001b]0;x\\u0007\"; "
    "redirections are not followed\n";

// A script of a single reply. By default the connection closes after the bytes, which is what
// turns an unfinished answer into a cut one; DownloadStalled passes Then::Stall to keep it open
// instead.
std::vector<FakeReply> once(std::string bytes, Then then = Then::Close) { return {FakeReply{std::move(bytes), then}}; }

// The byte counts in the messages follow from the replies. DownloadCutInTheBody promises 100 bytes
// and sends 10, which leaves 90. In DownloadCutBeforeTheLastChunk the chunk size "a" is
// hexadecimal for 10 and that chunk is complete, but the closing chunk of size 0 is absent, so the
// end is still missing.
INSTANTIATE_TEST_SUITE_P(
    Broken, BrokenServer,
    testing::Values(
        BrokenCase{"DownloadCutInTheStatusLine", {"veltro", "download", "slurm"}, once("HTTP/1.1 200 O"),
                   kDownload + "Empty reply from server\n"},
        BrokenCase{"DownloadCutInTheHeaders", {"veltro", "download", "slurm"}, once(kCutHeaders),
                   kDownload + kClosedEarly},
        BrokenCase{"DownloadCutInTheBody", {"veltro", "download", "slurm"},
                   once("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"),
                   kDownload + "transfer closed with 90 bytes remaining to read\n"},
        BrokenCase{"DownloadCutBeforeTheLastChunk", {"veltro", "download", "slurm"},
                   once("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n"),
                   kDownload + "transfer closed with outstanding read data remaining\n"},
        BrokenCase{"DownloadRedirected", {"veltro", "download", "slurm"}, once(kRedirect),
                   "Failed to download slurm: " + kRedirected},
        BrokenCase{"DownloadStalled", {"veltro", "download", "slurm"},
                   once("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n01234", Then::Stall),
                   kDownload + "no answer within the request time limit of 2000 ms (--request-timeout)\n"},
        // No body is no tarball.
        BrokenCase{"DownloadNoContent", {"veltro", "download", "slurm"}, once("HTTP/1.1 204 No Content\r\n\r\n"),
                   kDownload + "the answer with status 204 has no body, so there is no tarball to save\n"},
        BrokenCase{"DownloadResetContent", {"veltro", "download", "slurm"},
                   once("HTTP/1.1 205 Reset Content\r\nContent-Length: 0\r\n\r\n"),
                   kDownload + "the answer with status 205 has no body, so there is no tarball to save\n"},
        BrokenCase{"DownloadEmptyOk", {"veltro", "download", "slurm"},
                   once("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"),
                   kDownload + "the answer with status 200 has no body, so there is no tarball to save\n"},
        BrokenCase{"DownloadEmptyChunked", {"veltro", "download", "slurm"},
                   once("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"),
                   kDownload + "the answer with status 200 has no body, so there is no tarball to save\n"},
        // Differing lengths leave the answer without a trustworthy end, whatever the request.
        BrokenCase{"DownloadTwoLengths", {"veltro", "download", "slurm"},
                   once("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 3\r\n\r\nabcdefg"),
                   kDownload + "the answer names two different lengths (7 and 3 bytes) in its Content-Length\n"},
        BrokenCase{"DownloadLengthList", {"veltro", "download", "slurm"},
                   once("HTTP/1.1 200 OK\r\nContent-Length: 3, 7\r\n\r\nabcdefg"),
                   kDownload + "the answer names two different lengths (3 and 7 bytes) in its Content-Length\n"},
        BrokenCase{"DownloadLengthNotANumber", {"veltro", "download", "slurm"},
                   once("HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabc"),
                   kDownload + "the answer's Content-Length \"3x\" is not a length\n"},
        BrokenCase{"ListTwoLengths", {"env", "get"},
                   once("HTTP/1.1 200 OK\r\nContent-Length: 22\r\nContent-Length: 2\r\n\r\n{\"Environments\":null}\n"),
                   "Failed to get environments: GET http://{addr}/v1/envs: the answer names two different lengths "
                   "(22 and 2 bytes) in its Content-Length\n"},
        BrokenCase{"RemovalTwoLengths", {"env", "rm", "-n", "prod"},
                   once("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n"),
                   "Failed to remove environment: DELETE http://{addr}/v1/env/prod: the answer names two different "
                   "lengths (0 and 5 bytes) in its Content-Length\n"},
        // A transfer coding would let a small answer unpack to any size.
        BrokenCase{"DownloadGzipCoded", {"veltro", "download", "slurm"},
                   once("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n"),
                   kDownload + "the answer uses the transfer coding \"gzip\", which is not accepted\n"},
        BrokenCase{"ListDeflateCoded", {"env", "get"},
                   once("HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate\r\n\r\nxyz"),
                   "Failed to get environments: GET http://{addr}/v1/envs: the answer uses the transfer coding "
                   "\"deflate\", which is not accepted\n"},
        BrokenCase{"ListCutInTheHeaders", {"env", "get"}, once(kCutHeaders),
                   "Failed to get environments: GET http://{addr}/v1/envs: " + kClosedEarly},
        BrokenCase{"RemovalCutInTheHeaders", {"env", "rm", "-n", "prod"}, once(kCutHeaders),
                   "Failed to remove environment: DELETE http://{addr}/v1/env/prod: " + kClosedEarly},
        // A dot segment is sent with its dots escaped, so that no path
        // normaliser between here and the head node reads it as the
        // collection or its parent.
        BrokenCase{"RemovalOfADotDotName", {"env", "rm", "-n", ".."}, once(kCutHeaders),
                   "Failed to remove environment: DELETE http://{addr}/v1/env/%2E%2E: " + kClosedEarly},
        BrokenCase{"RemovalOfADotName", {"node", "rm", "-n", "."}, once(kCutHeaders),
                   "Failed to remove node: DELETE http://{addr}/v1/veltro/vm/%2E: " + kClosedEarly},
        // A change answered with a redirection was not made.
        BrokenCase{"RemovalRedirected", {"env", "rm", "-n", "prod"}, once(kRedirect),
                   "Failed to remove environment: " + kRedirected},
        BrokenCase{"NodeStartRedirected", {"node", "add", "-n", "n9", "-p", "cpu", "-r", "default", "-i", "rocky"},
                   once(kRedirect), "Failed to start new VM: " + kRedirected},
        BrokenCase{"JobStartRedirected", {"image", "add", "-n", "alma", "-i", "ami-2"}, once(kRedirect),
                   "Parsing image alma\nFailed to submit parse job to the Quarl head node: " + kRedirected},
        BrokenCase{"JobStartWithoutAnId", {"image", "add", "-n", "alma", "-i", "ami-2"},
                   once("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"),
                   "Parsing image alma\nImage parse job ID: \nError while waiting for job to complete: the server "
                   "named no job ID to wait for\n"},
        BrokenCase{"JobPollCutInTheHeaders", {"image", "add", "-n", "alma", "-i", "ami-2"},
                   {FakeReply{"HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n{\"JobId\":\"7\"}"}, FakeReply{kCutHeaders}},
                   "Parsing image alma\nImage parse job ID: 7\n"
                   "Waiting for job ID 7\nWaiting for job ID 7\nWaiting for job ID 7\nWaiting for job ID 7\n"
                   "Waiting for job ID 7\nError while waiting for job to complete: " +
                       [] {
                           // Builds the text for five failed polls, matching the five "Waiting for
                           // job ID 7" lines before it. kClosedEarly ends in a newline, which
                           // substr cuts off so that the errors can be joined with one newline
                           // between them; the return adds the last one. The URLs keep "{addr}"
                           // for filled() to replace.
                           std::string five;
                           for (int i = 0; i < 5; ++i)
                               five += (i ? "\n" : "") + std::string("GET http://{addr}/v1/veltro/task/7: ") +
                                       kClosedEarly.substr(0, kClosedEarly.size() - 1);
                           return five + "\n";
                       }()}),
    [](const auto& info) { return info.param.name; });

// Texts from the server are shown with their control characters escaped, so
// that no answer can set the terminal's title or forge a line of output.
TEST_F(BrokenFixture, ServerTextCannotDriveTheTerminal) {
    // Takes the length from the body itself, so these answers are well formed and the hostile text
    // inside the JSON is the one thing under test.
    auto answered = [](const std::string& json) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json;
    };
    {
        e2e::FakeServer server(kIp, {FakeReply{answered(R"({"CommonName":"\u001b]0;PWNED\u0007"})")}});
        auto outcome = e2e::vesk(e2e::Run{.args = {"cert", "get-ca", "--address", server.address()}, .home = &home_});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, warning() + "Common certificate details:\n\tName: \\u001b]0;PWNED\\u0007\n\tValidity: \n\n");
    }
    {
        e2e::FakeServer server(kIp, {FakeReply{answered(R"({"JobId":"7\r\nSuccessfully added image alma"})")}});
        auto outcome = e2e::vesk(e2e::Run{
            .args = {"image", "add", "-n", "alma", "-i", "ami-2", "-w=false", "--address", server.address()},
            .home = &home_});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, warning() + "Parsing image alma\nSuccessfully submitted image parse job to the Quarl "
                                           "head node: 7\\u000d\\u000aSuccessfully added image alma\n");
    }
}

// ---- answers that never end ------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
// Defined in both branches, so the test can choose with ordinary conditions and both ways of
// running are compiled in either build.
constexpr bool kSanitized = false;
#endif

// One command whose answer has no end. The server keeps sending, so the run can finish only if the
// client itself gives up.
struct EndlessCase {
    std::string name;
    std::vector<std::string> args;
    std::string start;  ///< the body's first bytes; spaces follow for ever
    // The message up to the URL; the test appends the part about the answer limit, which is the
    // same for all cases.
    std::string out;
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

class EndlessAnswer : public BrokenFixture, public testing::WithParamInterface<EndlessCase> {};

// Under an address-space cap of 3 GiB an endless answer ends at the answer
// limit with status 1, not with a failed allocation and a signal. (The
// sanitizer reserves terabytes of address space, so there the cap is left off.)
TEST_P(EndlessAnswer, StopsAtTheAnswerLimit) {
    const auto& c = GetParam();
    // The headers give neither a length nor chunked coding, so the body lasts until the connection
    // closes, which does not happen. The opening brace is left unclosed and spaces are legal
    // between JSON tokens, so the body neither completes nor becomes invalid as it grows.
    e2e::FakeServer server(kIp, std::vector<FakeReply>{{"HTTP/1.1 200 OK\r\n\r\n" + c.start, Then::Endless, " "}});
    std::vector<std::string> args;
    // prlimit takes its own option first, then the program to start, then that program's
    // arguments, so the order of these insertions matters. 3LL << 30 is 3221225472, which would
    // overflow a 32-bit int.
    if (!kSanitized) args = {"--as=" + std::to_string(3LL << 30), VESK_BIN};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--address", server.address()});
    // A gigabyte has to arrive before the client reaches its limit, so the run is given 300
    // seconds. For the same reason no short --request-timeout is passed here, unlike in
    // BrokenServer.
    e2e::Run run{.args = args, .home = &home_, .timeout_s = 300};
    // e2e::vesk starts the program itself, while the capped run starts prlimit and finds VESK_BIN
    // among its arguments.
    auto outcome = kSanitized ? e2e::vesk(run) : e2e::runProgram("prlimit", run);
    EXPECT_EQ(outcome.status, 1);
    // 1073741824 is 1 << 30, one GiB. The cap of three GiB leaves room for the answer held in
    // memory and some growth, but not for a client that reads on without a limit.
    EXPECT_EQ(outcome.out, warning() + filled(c.out, server.address()) +
                               ": the answer is longer than the 1073741824 bytes allowed\n");
}

// The cases reach the limit through three commands with differing error prefixes. NodeList stops
// inside an open array instead of just an open object. The prefix "Broken" can be used again
// because the fixture's name is also part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Broken, EndlessAnswer,
    testing::Values(EndlessCase{"EnvList", {"env", "get"}, "{", "Failed to get environments: GET http://{addr}/v1/envs"},
                    EndlessCase{"CaCertificate", {"cert", "get-ca"}, "{",
                                "Failed to get cert: GET http://{addr}/v1/veltro/certificate/client-ca"},
                    EndlessCase{"NodeList", {"node"}, "{\"Vms\":[",
                                "Failed to get node information: GET http://{addr}/v1/veltro/vms"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
