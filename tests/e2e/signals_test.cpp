// Interruptions and disk faults end to end: SIGINT or SIGTERM during a job
// wait and during a download, and a download that runs into the file-size
// limit. None may leave a temporary file or harm a tarball already there.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <ostream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "e2e/harness.h"
#include "e2e/scp_stand_in.h"
#include "e2e/sim_suite.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// Runs vesk through `sh -c`, after the shell commands in `prelude` (limits,
/// signal dispositions), so that they apply to vesk itself.
e2e::Run throughShell(e2e::Run run, const std::string& prelude, const std::string& pidFile = "/dev/null") {
    std::vector<std::string> args = {"-c", prelude + "echo $$ > \"$0\"; exec \"$@\"", pidFile, VESK_BIN};
    args.insert(args.end(), run.args.begin(), run.args.end());
    run.args = std::move(args);
    return run;
}

/// A vesk run on a thread of its own, to be signalled while it works.
class BackgroundRun {
public:
    explicit BackgroundRun(const e2e::Run& run) {
        char pattern[] = "/tmp/vesk-signal.XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        e2e::Run wrapped = throughShell(run, "", dir_ + "/pid");
        thread_ = std::thread([this, wrapped] { outcome_ = e2e::runProgram("/bin/sh", wrapped); });
    }
    ~BackgroundRun() {
        if (thread_.joinable()) thread_.join();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    /// Waits until `ready` holds, then sends `sig` to vesk. False on a time-out.
    bool signalWhen(const std::function<bool()>& ready, int sig) {
        auto deadline = Clock::now() + std::chrono::seconds(20);
        pid_t pid = 0;
        while (Clock::now() < deadline) {
            if (pid == 0) {
                try {
                    pid = std::stoi(e2e::readFile(dir_ + "/pid"));
                } catch (...) {
                }
            }
            if (pid > 0 && ready()) {
                signalledAt_ = Clock::now();
                return ::kill(pid, sig) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    /// Waits for the end of the run; `took` is the time since the signal.
    e2e::Outcome finish(double& took) {
        thread_.join();
        took = std::chrono::duration<double>(Clock::now() - signalledAt_).count();
        return outcome_;
    }

private:
    std::string dir_;
    std::thread thread_;
    e2e::Outcome outcome_;
    Clock::time_point signalledAt_ = Clock::now();
};

class SignalsTest : public e2e::SimSuite {
protected:
    std::set<std::string> homeEntries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(home_.path())) names.insert(e.path().filename().string());
        return names;
    }
    bool stagingStarted() const {
        for (const auto& name : homeEntries())
            if (name.starts_with(".slurm.tgz.")) return true;
        return false;
    }
    bool polled() {
        for (const auto& r : sim().requests())
            if (r.target.starts_with("/v1/veltro/task/")) return true;
        return false;
    }
};


TEST_F(SignalsTest, InterruptDuringAJobWaitEndsAtOnce) {
    sim().config(R"({"job_ms":600000})");
    BackgroundRun bg(run({"image", "add", "-n", "img-1", "-i", "ami-1"}));
    ASSERT_TRUE(bg.signalWhen([&] { return polled(); }, SIGINT)) << "the wait never began";
    double took = 0;
    e2e::Outcome r = bg.finish(took);

    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_LT(took, 2.0) << "the wait must not outlast the interrupt";
    EXPECT_TRUE(r.out.starts_with(warning() + "Parsing image img-1\nImage parse job ID: ")) << r.out;
    EXPECT_NE(r.out.find("\nWaiting for job ID "), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(homeEntries(), std::set<std::string>{});
}

class InterruptedDownload : public SignalsTest, public testing::WithParamInterface<int> {};

TEST_P(InterruptedDownload, LeavesNoTemporaryAndKeepsTheOldTarball) {
    const int sig = GetParam();
    home_.writeFile("slurm.tgz", "good old tarball");
    sim().config(R"({"tarball_size":1000000})");
    sim().fault(R"({"method":"GET","path":"/v1/veltro/download/slurm","stall_after":300000})");
    BackgroundRun bg(run({"veltro", "download", "slurm"}));
    ASSERT_TRUE(bg.signalWhen([&] { return stagingStarted(); }, sig)) << "the download never began";
    double took = 0;
    e2e::Outcome r = bg.finish(took);

    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_LT(took, 2.0);
    EXPECT_EQ(homeEntries(), std::set<std::string>{"slurm.tgz"});
    EXPECT_EQ(home_.readFile("slurm.tgz"), "good old tarball");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedDownload, testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// ---- get-pem ---------------------------------------------------------------

/// True once `pid` has ended (gone, or a zombie waiting for its parent).
bool ended(pid_t pid) {
    std::string stat;
    try {
        stat = e2e::readFile("/proc/" + std::to_string(pid) + "/stat");
    } catch (...) {
        return true;
    }
    const auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z');
}

bool endsWithin(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!ended(pid)) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class InterruptedGetPem : public SignalsTest, public testing::WithParamInterface<int> {};

// A signal sent to vesk alone while the second copy hangs half-way: scp
// ends with vesk, the old pair stays whole and no staged copy (the first
// one holds a private key) is left. SIGKILL cannot be caught, so vesk
// cannot clean up then; still, the copy does not outlive it.
TEST_P(InterruptedGetPem, EndsTheCopyAndLeavesTheOldPair) {
    const int sig = GetParam();
    const std::string remote = home_.path() + "/../head-node-" + std::to_string(sig);
    fs::create_directories(remote + "/etc/nginx/ssl");
    e2e::writeFile(remote + "/etc/nginx/ssl/client.pem", "new client and key\n");
    home_.writeFile(".vesk/BrenmoorClient.pem", "old client\n");
    home_.writeFile(".vesk/BrenmoorRootCA.crt", "old CA\n");
    e2e::ScpStandIn scp(remote);
    scp.plan({"copy", "hang"});
    auto r = run({"get-pem", "-k", "/keys/id"});
    r.path_prepend = {scp.dir()};
    BackgroundRun bg(r);
    ASSERT_TRUE(bg.signalWhen([&] { return scp.hungPid() != 0; }, sig)) << "the copy never began";
    const pid_t copy = scp.hungPid();
    double took = 0;
    e2e::Outcome outcome = bg.finish(took);
    fs::remove_all(remote);

    EXPECT_EQ(outcome.status, 128 + sig);
    EXPECT_LT(took, 10.0) << "vesk ends at the signal, not after the copy";
    EXPECT_TRUE(endsWithin(copy, std::chrono::seconds(2))) << "scp outlived vesk";
    EXPECT_EQ(home_.readFile(".vesk/BrenmoorClient.pem"), "old client\n");
    EXPECT_EQ(home_.readFile(".vesk/BrenmoorRootCA.crt"), "old CA\n");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(home_.veskDir())) left.insert(e.path().filename().string());
    if (sig != SIGKILL) {
        EXPECT_EQ(left, (std::set<std::string>{"BrenmoorClient.pem", "BrenmoorRootCA.crt"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedGetPem, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// ---- the file-size limit -------------------------------------------------

struct SizeLimitCase {
    std::string name;
    std::string prelude;  ///< shell commands run before vesk
};

void PrintTo(const SizeLimitCase& c, std::ostream* os) { *os << c.name; }

class FileSizeLimit : public SignalsTest, public testing::WithParamInterface<SizeLimitCase> {};

TEST_P(FileSizeLimit, FailsWithAClearMessageAndKeepsTheOldTarball) {
    home_.writeFile("slurm.tgz", "good old tarball");
    sim().config(R"({"tarball_size":1000000})");
    // 100 blocks of 512 bytes: the download stops about a twentieth of the way.
    e2e::Outcome r = e2e::runProgram("/bin/sh", throughShell(run({"veltro", "download", "slurm"}),
                                                             "ulimit -f 100; " + GetParam().prelude));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, warning() + "Failed to download slurm: write slurm.tgz: File too large\n");
    EXPECT_EQ(homeEntries(), std::set<std::string>{"slurm.tgz"});
    EXPECT_EQ(home_.readFile("slurm.tgz"), "good old tarball");
}

INSTANTIATE_TEST_SUITE_P(Disk, FileSizeLimit,
                         testing::Values(SizeLimitCase{"SignalIgnoredByTheParent", "trap '' XFSZ; "},
                                         SizeLimitCase{"SignalAtItsDefault", ""}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
