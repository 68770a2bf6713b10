// Server jobs (start, poll, wait), tarball downloads and the veltro commands
// against the simulator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <sstream>

#include <fmt/format.h>

#include "e2e/harness.h"
#include "e2e/sim_suite.h"
#include "e2e/scp_stand_in.h"
#include "quarl/jobs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class JobsTest : public e2e::SimSuite {
protected:
    // For tests that call the quarl functions inside this process instead of running vesk. The
    // simulator's address is read at each call.
    quarl::Server server() { return {"", "", "http://" + sim().address(), "127.0.0.1"}; }
    std::vector<std::string> homeEntries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(home_.path())) names.push_back(e.path().filename().string());
        // directory_iterator gives entries in no fixed order, so they are sorted to be comparable
        // with a literal list. Only the top level is listed; a subdirectory appears as one name.
        std::sort(names.begin(), names.end());
        return names;
    }
};


double secondsSince(Clock::time_point start) {
    // Measured on the steady clock, so a change of the system time during a wait does not distort
    // the result.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string repeatLine(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line;
    return s;
}

// ---- WaitForTaskID ---------------------------------------------------------

struct WaitCase {
    std::string name;
    // A JSON array placed as it is into the fault, with one status for each poll in turn.
    std::string statuses;
    std::string error;  ///< empty: success; "{id}" stands for the job id
    // Fixes three things at once: the progress lines printed, the requests received and the time
    // the wait may take.
    int polls;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class WaitForTask : public JobsTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(WaitForTask, EndsOnTheJobsAnswerAfterOnePollASecond) {
    const auto& c = GetParam();
    // The id goes into the URL as one escaped path segment.
    const std::string id = "job 7/x";
    sim().fault(R"({"method":"GET","path":"/v1/veltro/task/job%207%2Fx","statuses":)" + c.statuses + "}");
    std::ostringstream out;
    auto start = Clock::now();
    // Blocks until the job's fate is known. The progress lines go to the stream passed in, which
    // lets the test read them.
    auto st = quarl::WaitForTaskID(server(), id, out);
    double took = secondsSince(start);

    if (c.error.empty()) {
        EXPECT_TRUE(st) << st.error().text();
    } else {
        ASSERT_FALSE(st);
        // The pattern comes from the table and not from a literal, so fmt::runtime is needed to
        // skip the compile-time check. "job ID {id} not found" becomes "job ID job 7/x not found":
        // messages show the raw id, and only the URL has it escaped.
        EXPECT_EQ(st.error().text(), fmt::format(fmt::runtime(c.error), fmt::arg("id", id)));
    }
    EXPECT_EQ(out.str(), repeatLine("Waiting for job ID job 7/x\n", c.polls));
    // A pause follows every poll that does not end the wait, and only those.
    EXPECT_GE(took, c.polls - 1 - 0.1);
    // Three polls have two pauses of a second between them, so the wait must take from 1.9 to 2.9
    // seconds. A pause after the last poll would push it past the upper bound.
    EXPECT_LT(took, c.polls - 1 + 0.9);
    auto got = sim().requests();
    ASSERT_EQ(got.size(), static_cast<size_t>(c.polls));
    for (const auto& r : got) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, "/v1/veltro/task/job%207%2Fx");
        EXPECT_EQ(r.header("Accept"), std::nullopt);
    }
}

// 200 ends the wait with success, 404 and 400 end it with an error, and the other statuses here,
// even 500 and 302, count as not finished yet.
INSTANTIATE_TEST_SUITE_P(Answers, WaitForTask,
                         testing::Values(WaitCase{"DoneAtOnce", "[200]", "", 1},
                                         WaitCase{"RunningThenDone", "[202,202,200]", "", 3},
                                         WaitCase{"OtherStatusesKeepWaiting", "[500,302,200]", "", 3},
                                         WaitCase{"NotFound", "[404]", "job ID {id} not found", 1},
                                         WaitCase{"Invalid", "[202,400]", "invalid request supplied", 2}),
                         [](const auto& info) { return info.param.name; });

TEST_F(JobsTest, FiveFailedPollsEndTheWaitWithEveryFailureOnItsOwnLine) {
    // Closing the connection gives the poll no HTTP status at all. That counts as a failed poll,
    // unlike a 500, which just keeps the wait going.
    sim().fault(R"({"method":"GET","path":"/v1/veltro/task/j1","close":true})");
    std::ostringstream out;
    auto start = Clock::now();
    auto st = quarl::WaitForTaskID(server(), "j1", out);
    double took = secondsSince(start);

    ASSERT_FALSE(st);
    EXPECT_EQ(out.str(), repeatLine("Waiting for job ID j1\n", 5));
    std::string one = "GET http://" + sim().address() + "/v1/veltro/task/j1: Empty reply from server";
    // The five messages are joined by newlines, with none after the last.
    EXPECT_EQ(st.error().text(), one + "\n" + one + "\n" + one + "\n" + one + "\n" + one);
    // Five polls with a pause after each take about five seconds, where a wait ended by a status
    // would pause only four times.
    EXPECT_GE(took, 4.9) << "the fifth failure is followed by a pause too";
    EXPECT_LT(took, 6.0);
}

TEST_F(JobsTest, AnUnchangingServerErrorKeepsTheWaitGoing) {
    sim().fault(R"({"method":"GET","path":"/v1/veltro/task/*","status":500})");
    sim().config(R"({"job_ms":0})");
    e2e::ScpStandIn scp;
    // Runs vesk under the timeout program, because this wait would not end by itself. After 3.5
    // seconds timeout stops it.
    auto r = run({"3.5", VESK_BIN, "veltro", "export", "-k", "/k"});
    r.path_prepend = {scp.dir()};
    auto outcome = e2e::runProgram("timeout", r);

    // 124 is the status timeout returns when it had to stop the command; another value would mean
    // that vesk ended on its own.
    EXPECT_EQ(outcome.status, 124) << "still waiting when stopped";
    int polls = 0;
    // Adds 1 for each GET and 0 for the POST that started the job. Polls at about 0, 1, 2 and 3
    // seconds make four, and the bounds below allow one more or less for a slow or fast start.
    for (const auto& req : sim().requests()) polls += req.method == "GET";
    EXPECT_GE(polls, 3);
    EXPECT_LE(polls, 5);
    EXPECT_EQ(outcome.out.find("Failed"), std::string::npos) << outcome.out;
    EXPECT_TRUE(scp.calls().empty());
}

// ---- AddResourceWithTaskID -------------------------------------------------

struct TicketCase {
    std::string name;
    int status;
    // Already escaped for JSON, since it is put between quotes inside the fault:
    // {\"JobId\":\"7f3a\"} reaches the client as {"JobId":"7f3a"}.
    std::string body;
    // An empty string is not an error: it means that the call succeeds with an empty id, as for {}
    // or a null JobId.
    std::optional<std::string> id;  ///< nullopt: an error
    std::string error;              ///< checked when not empty
};

void PrintTo(const TicketCase& c, std::ostream* os) { *os << c.name; }

class JobTicket : public JobsTest, public testing::WithParamInterface<TicketCase> {};

TEST_P(JobTicket, TheJobIdComesFromTheFirstJsonValue) {
    const auto& c = GetParam();
    // Doubled braces are fmt's way to write a literal brace; the two single pairs take the status
    // and the quoted body.
    sim().fault(fmt::format(R"({{"method":"POST","path":"/v1/veltro/export","status":{},"body":{}}})", c.status,
                            "\"" + c.body + "\""));
    const std::string request = R"({"ExportPath":"/tmp/x.tgz","IncludeLogs":false})";
    auto id = quarl::AddResourceWithTaskID(server(), "veltro/export", request);

    if (c.id) {
        ASSERT_TRUE(id) << id.error().text();
        EXPECT_EQ(*id, *c.id);
    } else {
        ASSERT_FALSE(id);
        if (!c.error.empty()) {
            EXPECT_EQ(id.error().text(), c.error);
        }
    }
    auto got = sim().requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    // The request text has to arrive byte for byte as it was passed in.
    EXPECT_EQ(got[0].body, request);
    ASSERT_GE(got[0].headers.size(), 2u);
    // Collects the names of the headers whose value is application/json, in the order received.
    // The comparison below therefore checks both names and their order, whatever other headers the
    // client sends.
    std::vector<std::string> jsonHeaders;
    for (const auto& [k, v] : got[0].headers) {
        if (v == "application/json") jsonHeaders.push_back(k);
    }
    EXPECT_EQ(jsonHeaders, (std::vector<std::string>{"Accept", "Content-Type"}));
}

// Both 200 and 201 are accepted. A 500 is refused although its body carries a usable id, so the
// status is judged before the body. A number as id and an empty body are errors with no fixed
// text, hence the empty message.
INSTANTIATE_TEST_SUITE_P(
    Answers, JobTicket,
    testing::Values(TicketCase{"Exact", 200, R"({\"JobId\":\"7f3a\"})", "7f3a", ""},
                    TicketCase{"KeyInOtherCase", 201, R"({\"jobid\":\"7f3a\",\"Other\":[1]})", "7f3a", ""},
                    TicketCase{"TextAfterTheValueIgnored", 200, R"({\"JobId\":\"7f3a\"} {\"JobId\":\"no\"} junk)",
                               "7f3a", ""},
                    TicketCase{"EmptyObject", 200, "{}", "", ""},
                    TicketCase{"NullId", 200, R"({\"JobId\":null})", "", ""},
                    TicketCase{"NumberId", 200, R"({\"JobId\":7})", std::nullopt, ""},
                    TicketCase{"EmptyBody", 200, "", std::nullopt, ""},
                    TicketCase{"Refused", 500, R"({\"JobId\":\"x\"})", std::nullopt,
                               "received error status code: 500"}),
    [](const auto& info) { return info.param.name; });

// ---- veltro download -------------------------------------------------------

TEST_F(JobsTest, DownloadReplacesTheTarballWithTheWholeBody) {
    // 3145733 bytes: several megabytes plus five, so that the body does not end on a round block
    // boundary.
    const std::size_t size = (3 << 20) + 5;
    sim().config(fmt::format(R"({{"tarball_size":{}}})", size));
    // The old file is 100 bytes longer than the new body. Overwriting it without cutting it to
    // size would leave old bytes at the end, and the content check would fail.
    home_.writeFile("slurm.tgz", std::string(size + 100, 'o'));
    // The umask belongs to the whole process and is inherited by vesk. It is fixed for this run
    // and restored before the checks, so an assertion that ends the test early cannot leave it
    // changed.
    mode_t old = ::umask(022);
    auto outcome = e2e::vesk(run({"veltro", "download", "slurm"}));
    ::umask(old);

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, warning() + "Successfully downloaded slurm.tgz to current working directory\n");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 3 MB.
    EXPECT_TRUE(home_.readFile("slurm.tgz") == e2e::expectedTarball("slurm", size)) << "content differs";
    // The tarball must be the only entry, so a temporary file left behind would be noticed.
    EXPECT_EQ(homeEntries(), std::vector<std::string>{"slurm.tgz"});
    struct stat st;
    ASSERT_EQ(::stat((home_.path() + "/slurm.tgz").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    auto got = sim().requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].target, "/v1/veltro/download/slurm");
    EXPECT_EQ(got[0].header("Accept"), std::nullopt);
}

struct BrokenDownload {
    std::string name;
    std::string fault;
    std::string message;  ///< the whole output after the warning; empty: only its start is checked
};

void PrintTo(const BrokenDownload& c, std::ostream* os) { *os << c.name; }

class FailedDownload : public JobsTest, public testing::WithParamInterface<BrokenDownload> {};

TEST_P(FailedDownload, LeavesTheOldTarballAndNothingElse) {
    const auto& c = GetParam();
    sim().config(R"({"tarball_size":1048576})");
    sim().fault(c.fault);
    home_.writeFile("lsf.tgz", "a good old tarball");
    auto outcome = e2e::vesk(run({"veltro", "download", "lsf"}));

    EXPECT_EQ(outcome.status, 1);
    // When the transfer is cut, the rest of the message depends on the port and on byte counts, so
    // only the fixed start is compared.
    if (c.message.empty()) {
        EXPECT_TRUE(outcome.out.starts_with(warning() + "Failed to download lsf: GET http://")) << outcome.out;
    } else {
        EXPECT_EQ(outcome.out, warning() + c.message);
    }
    // A failed download must not touch the old content, so nothing may be written over the tarball
    // until the whole body has arrived.
    EXPECT_EQ(home_.readFile("lsf.tgz"), "a good old tarball");
    EXPECT_EQ(homeEntries(), std::vector<std::string>{"lsf.tgz"});
}

// The first case fails on the status, before there is any content to keep. The second sends 300000
// of 1048576 bytes and so fails when part of the content may already be stored.
INSTANTIATE_TEST_SUITE_P(
    Faults, FailedDownload,
    testing::Values(BrokenDownload{"Refused", R"({"method":"GET","path":"/v1/veltro/download/lsf","status":404})",
                                   "Failed to download lsf: received error status code: 404\n"},
                    BrokenDownload{"CutPartWay",
                                   R"({"method":"GET","path":"/v1/veltro/download/lsf","cut_after":300000})", ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(JobsTest, DownloadIntoADirectoryThatMayNotBeWrittenCreatesNothing) {
    // The home directory belongs to root; the run does not.
    auto r = run({"veltro", "download", "slurm"});
    // An unprivileged user id. Root could write to the directory regardless of its mode, and the
    // case would not arise.
    r.uid = 65534;
    auto outcome = e2e::vesk(r);

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, warning() + "Failed to download slurm: failed to create file slurm.tgz: open slurm.tgz: "
                                       "Permission denied\n");
    EXPECT_TRUE(homeEntries().empty());
}

// A download changes the tarball's content alone: its mode and owner stay,
// a symbolic link is written through, and where no file can be made beside
// the tarball it is written in place.
TEST_F(JobsTest, DownloadKeepsTheTarballsModeAndOwner) {
    sim().config(R"({"tarball_size":4096})");
    home_.writeFile("slurm.tgz", "old");
    const std::string path = home_.path() + "/slurm.tgz";
    // Giving a file to another user needs root, so the test stops here when it runs without that
    // right.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    // A deliberately unusual mode: a newly made file would hardly get 0604 by default, so finding
    // it afterwards shows that the mode was kept.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    auto outcome = e2e::vesk(run({"veltro", "download", "slurm"}));
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_TRUE(home_.readFile("slurm.tgz") == e2e::expectedTarball("slurm", 4096));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // vesk runs here as root, so a new file put in the tarball's place would belong to root unless
    // its owner were set back to 65534.
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

TEST_F(JobsTest, DownloadWritesThroughASymbolicLink) {
    sim().config(R"({"tarball_size":4096})");
    home_.writeFile("store/slurm-2024.tgz", "old");
    // The link's target is relative and is resolved from the directory that holds the link, here
    // the home directory.
    fs::create_symlink("store/slurm-2024.tgz", home_.path() + "/slurm.tgz");
    auto outcome = e2e::vesk(run({"veltro", "download", "slurm"}));
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    // Renaming a new file over slurm.tgz would replace the link with a regular file; both this and
    // the content of the target are checked.
    EXPECT_TRUE(fs::is_symlink(home_.path() + "/slurm.tgz"));
    EXPECT_TRUE(home_.readFile("store/slurm-2024.tgz") == e2e::expectedTarball("slurm", 4096));
    EXPECT_EQ(homeEntries(), (std::vector<std::string>{"slurm.tgz", "store"}));
    // Looks for leftovers beside the real file too, since a temporary file could have been made in
    // store instead of in the home directory.
    std::vector<std::string> stored;
    for (const auto& e : fs::directory_iterator(home_.path() + "/store")) stored.push_back(e.path().filename());
    EXPECT_EQ(stored, std::vector<std::string>{"slurm-2024.tgz"});
}

TEST_F(JobsTest, DownloadIntoADirectoryThatMayNotBeWrittenReplacesAWritableTarball) {
    // The home directory belongs to root; the run and the tarball do not.
    sim().config(R"({"tarball_size":4096})");
    home_.writeFile("slurm.tgz", "old");
    // The run may write to the tarball but not to its directory, so it can neither create a file
    // beside it nor rename one over it. Writing in place is the only way left.
    ASSERT_EQ(::chown((home_.path() + "/slurm.tgz").c_str(), 65534, 65534), 0);
    auto r = run({"veltro", "download", "slurm"});
    r.uid = 65534;
    auto outcome = e2e::vesk(r);
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_TRUE(home_.readFile("slurm.tgz") == e2e::expectedTarball("slurm", 4096));
    EXPECT_EQ(homeEntries(), std::vector<std::string>{"slurm.tgz"});
}

TEST_F(JobsTest, DownloadNeedsExactlyOneKnownName) {
    // The first element spells out its type so that the type of the list can be deduced; the plain
    // braces after it could not supply it. The cases are no name, two names, wrong case and an
    // unknown name. Each is copied into args because the command words are inserted in front.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"lsf", "slurm"}, {"LSF"}, {"tgz"}}) {
        args.insert(args.begin(), {"veltro", "download"});
        auto outcome = e2e::vesk(run(args));
        EXPECT_EQ(outcome.status, 1);
        // The expected text has no warning() before it, so the arguments are checked before that
        // warning is printed.
        EXPECT_EQ(outcome.out, "Must specify either \"lsf\" or \"slurm\"\n");
    }
    EXPECT_TRUE(sim().requests().empty());
    EXPECT_TRUE(homeEntries().empty());
}

// ---- veltro export ---------------------------------------------------------

// The archive names a run may give: one per second of the run, in the zone
// `offset` seconds east of UTC.
std::vector<std::string> namesBetween(std::time_t from, std::time_t to, long offset, const std::string& zone) {
    std::vector<std::string> names;
    // Both ends are included, because the archive may be named in any second from the start of the
    // run to its end. A run from 10 to 12 gives three candidates.
    for (std::time_t t = from; t <= to; ++t) {
        // The offset is added first and the result is split as UTC, which makes the names
        // independent of the time zone of the test process itself.
        std::time_t local = t + offset;
        std::tm tm{};
        gmtime_r(&local, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
        names.push_back(std::string("export_") + buf + zone + ".tgz");
    }
    return names;
}

struct ExportCase {
    std::string name;
    // POSIX zone strings count westward, so the sign is the reverse of the usual one: "UTC-1" is
    // an hour east and goes with an offset of 3600 and the suffix "+01:00". "XST+3:30" is 3.5
    // hours west, an offset of -12600.
    std::string tz;
    long offset;
    std::string zone;
    bool logs;
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class Export : public JobsTest, public testing::WithParamInterface<ExportCase> {};

TEST_P(Export, NamesTheArchiveByLocalTimeWaitsAndCopiesItHere) {
    const auto& c = GetParam();
    // The job is finished at the first poll, so the output holds exactly one "Waiting for job ID"
    // line.
    sim().config(R"({"job_ms":0})");
    e2e::ScpStandIn scp;
    // The key path contains a space, which shows that it reaches scp as one argument and is not
    // split by a shell.
    std::vector<std::string> args = {"veltro", "export", "--key", "/keys/head node"};
    if (c.logs) args.push_back("-l");
    auto r = run(args);
    r.env["TZ"] = c.tz;
    r.path_prepend = {scp.dir()};
    // The two times enclose the run; the name vesk chose must belong to a second between them.
    std::time_t before = std::time(nullptr);
    auto outcome = e2e::vesk(r);
    std::time_t after = std::time(nullptr);

    auto got = sim().requests();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, "/v1/veltro/export");
    auto body = e2e::Json::parse(got[0].body);
    ASSERT_EQ(body.keys(), (std::vector<std::string>{"ExportPath", "IncludeLogs"}));
    const std::string remote = body["ExportPath"].str();
    EXPECT_EQ(body["IncludeLogs"].boolean(), c.logs);
    ASSERT_TRUE(remote.starts_with("/tmp/"));
    // Drops the five characters of "/tmp/" and leaves the file name, which is also the name of the
    // local copy.
    const std::string name = remote.substr(5);
    auto names = namesBetween(before, after, c.offset, c.zone);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    ASSERT_EQ(got[1].method, "GET");
    // The simulator chooses the id, so it is taken from the poll's URL and then expected in the
    // output.
    std::string id = got[1].target.substr(std::string("/v1/veltro/task/").size());
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    // Two similar lines are expected: the lower-case one comes from the export command, the
    // capitalised one from the wait loop, once per poll.
    EXPECT_EQ(outcome.out, warning() + "waiting for job id " + id + " to finish\n" + "Waiting for job ID " + id +
                               "\n" + "Exported data " + name + " downloaded to current working directory\n");
    EXPECT_EQ(scp.calls(), (std::vector<std::vector<std::string>>{
                               {"-i", "/keys/head node", "rocky@127.0.0.1:" + remote, "."}}));
    // The simulator runs on this machine, so the remote path can be read directly and compared
    // with the copy.
    EXPECT_EQ(home_.readFile(name), e2e::readFile(remote));
    // The archive lies in /tmp, outside the test's home directory, so it is removed by hand.
    fs::remove(remote);
}

INSTANTIATE_TEST_SUITE_P(Zones, Export,
                         testing::Values(ExportCase{"Utc", "UTC", 0, "Z", false},
                                         ExportCase{"OneHourEast", "UTC-1", 3600, "+01:00", true},
                                         ExportCase{"HalfHourWest", "XST+3:30", -12600, "-03:30", false}),
                         [](const auto& info) { return info.param.name; });

struct ExportFailure {
    std::string name;
    std::string fault;  ///< empty: none
    std::string scpOutput;
    bool scpOnPath;
    std::string message;  ///< "{path}" stands for the archive's path, "{id}" for the job id
    int scpCalls;
};

void PrintTo(const ExportFailure& c, std::ostream* os) { *os << c.name; }

class ExportFails : public JobsTest, public testing::WithParamInterface<ExportFailure> {};

TEST_P(ExportFails, WithItsOwnMessageAtTheStageThatFailed) {
    const auto& c = GetParam();
    sim().config(R"({"job_ms":0})");
    if (!c.fault.empty()) sim().fault(c.fault);
    e2e::ScpStandIn scp;
    if (!c.scpOutput.empty()) scp.failOn("*", c.scpOutput);
    auto r = run({"veltro", "export", "-k", "/k"});
    r.env["TZ"] = "UTC";
    if (c.scpOnPath) {
        r.path_prepend = {scp.dir()};
    } else {
        // The whole search path is replaced by a directory that does not exist, so no scp can be
        // found, not even one installed on the machine.
        r.env["PATH"] = scp.dir() + "/nothing-here";
    }
    auto outcome = e2e::vesk(r);

    EXPECT_EQ(outcome.status, 1);
    auto got = sim().requests();
    ASSERT_FALSE(got.empty());
    std::string remote;
    if (got[0].body.starts_with("{")) remote = e2e::Json::parse(got[0].body)["ExportPath"].str();
    // When the start is refused there is no poll and hence no id; the message for that case does
    // not use one.
    std::string id = got.size() > 1 ? got[1].target.substr(std::string("/v1/veltro/task/").size()) : "";
    // Only the end is compared, because the lines before it depend on how far the export got.
    // Named arguments that a message does not mention are ignored.
    EXPECT_TRUE(outcome.out.ends_with(
        fmt::format(fmt::runtime(c.message), fmt::arg("path", remote), fmt::arg("id", id))))
        << outcome.out;
    EXPECT_EQ(scp.calls().size(), static_cast<size_t>(c.scpCalls));
    if (!remote.empty()) fs::remove(remote);
}

// The cases follow the stages: start, wait, copy. scp's output is quoted as it came, newline
// included, so ". Data on" starts a new line. Without an scp program there is no output to quote
// and the gap stays empty. Both copy failures name the archive's path, since the export itself has
// succeeded.
INSTANTIATE_TEST_SUITE_P(
    Stages, ExportFails,
    testing::Values(
        ExportFailure{"StartRefused", R"({"method":"POST","path":"/v1/veltro/export","status":500})", "", true,
                      "\nFailed to request export of Quarl data: received error status code: 500\n", 0},
        ExportFailure{"JobLost", R"({"method":"GET","path":"/v1/veltro/task/*","status":404})", "", true,
                      "Waiting for job ID {id}\nFailed to gather Quarl data: job ID {id} not found\n", 0},
        ExportFailure{"CopyFails", "", "scp: Connection refused\n", true,
                      "\nFailed to copy exported data: scp: Connection refused\n. Data on the Quarl head node at "
                      "{path}\n",
                      1},
        ExportFailure{"NoScpProgram", "", "", false,
                      "\nFailed to copy exported data: . Data on the Quarl head node at {path}\n", 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(JobsTest, ExportNeedsAKey) {
    auto outcome = e2e::vesk(run({"veltro", "export", "-l"}));
    EXPECT_EQ(outcome.status, 1);
    // The missing key is noticed before anything else, so neither the warning nor a request
    // appears.
    EXPECT_EQ(outcome.out, "Must specify key path flag.\n");
    EXPECT_TRUE(sim().requests().empty());
}

// ---- veltro info -----------------------------------------------------------

TEST_F(JobsTest, InfoShowsTheHeadNodeAsJsonOrYaml) {
    const std::string json =
        "{\n\t\"AvailabilityZone\": \"us-east-1a\",\n\t\"CloudProvider\": \"aws\",\n"
        "\t\"ManagementServerVersion\": \"2.4.1\",\n\t\"Manifest\": {\n\t\t\"tesselVersion\": \"1.8.0\",\n"
        "\t\t\"KeltoVersion\": \"0.9.3\",\n\t\t\"KeltoVersionPrefix\": \"0.9\",\n\t\t\"PellorVersion\": \"3.2.0\"\n"
        "\t},\n\t\"PrivateIpAddress\": \"10.0.0.10\",\n\t\"Region\": \"us-east-1\"\n}\n";
    // "0.9" is quoted because plain 0.9 would be read back as a number, while 0.9.3 cannot be one.
    // The text ends with an additional empty line, which the JSON form does not have.
    const std::string yaml =
        "AvailabilityZone: us-east-1a\nCloudProvider: aws\nManagementServerVersion: 2.4.1\nManifest:\n"
        "    tesselVersion: 1.8.0\n    KeltoVersion: 0.9.3\n    KeltoVersionPrefix: \"0.9\"\n"
        "    PellorVersion: 3.2.0\nPrivateIpAddress: 10.0.0.10\nRegion: us-east-1\n\n";
    auto asJson = e2e::vesk(run({"veltro", "info"}));
    EXPECT_EQ(asJson.status, 0);
    EXPECT_EQ(asJson.out, warning() + json);
    auto asYaml = e2e::vesk(run({"veltro", "info", "-y"}));
    EXPECT_EQ(asYaml.status, 0);
    EXPECT_EQ(asYaml.out, warning() + yaml);
    // Both runs send the same request and ask for JSON, so the YAML form is made by vesk and not
    // by the server.
    for (const auto& r : sim().requests()) {
        EXPECT_EQ(r.target, "/v1/veltro/info");
        EXPECT_EQ(r.header("Accept"), "application/json");
    }
}

TEST_F(JobsTest, InfoFailures) {
    sim().fault(R"({"method":"GET","path":"/v1/veltro/info","status":503})");
    auto refused = e2e::vesk(run({"veltro", "info"}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, warning() + "Failed to get Quarl head node info: received error status code: 503\n");

    // Exactly one JSON value is accepted.
    sim().fault(R"({"method":"GET","path":"/v1/veltro/info","status":200,"body":"{\"Region\":\"x\"} {}"})");
    auto trailing = e2e::vesk(run({"veltro", "info"}));
    EXPECT_EQ(trailing.status, 1);
    // Only the start is compared, which leaves the wording of the parser's own message open. The
    // fault set last takes the place of the earlier 503 for the same path.
    EXPECT_TRUE(trailing.out.starts_with(warning() + "Failed to unmarshal head node json data: ")) << trailing.out;
}

}  // namespace
