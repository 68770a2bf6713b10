// A stop signal during a staged write removes the temporary file and ends the
// process by that signal; the old target is untouched. Each case runs in a
// forked child, since the signal ends it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "quarl/staged_file.h"

namespace quarl {
namespace {

namespace fs = std::filesystem;

class StagedFileSignalTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("staged-signal-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        target_ = (dir_ / "slurm.tgz").string();
        std::ofstream(target_, std::ios::binary) << "good old tarball";
    }
    void TearDown() override { fs::remove_all(dir_); }

    /// Runs `body` in a child process and returns its wait status.
    static int inChild(const std::function<void()>& body) {
        pid_t pid = ::fork();
        if (pid == 0) {
            body();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }

    std::string targetText() const {
        std::ifstream in(target_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }

    fs::path dir_;
    std::string target_;
};

TEST_F(StagedFileSignalTest, StopSignalMidWriteRemovesTheTemporaryAndEndsByTheSignal) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        int status = inChild([&] {
            removeStagedFileOnSignals();
            StagedFile f(target_);
            if (!f.write(std::string(300 << 10, 'x'))) ::_exit(2);  // past the buffer: on disk
            ::raise(sig);
            ::_exit(3);  // the signal must end the process
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << ": wait status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(entries(), std::set<std::string>{"slurm.tgz"}) << strsignal(sig);
        EXPECT_EQ(targetText(), "good old tarball") << strsignal(sig);
    }
}

TEST_F(StagedFileSignalTest, SignalAfterCommitKeepsTheNewFile) {
    int status = inChild([&] {
        removeStagedFileOnSignals();
        StagedFile f(target_);
        if (!f.write("new tarball") || !f.commit()) ::_exit(2);
        ::raise(SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(entries(), std::set<std::string>{"slurm.tgz"});
    EXPECT_EQ(targetText(), "new tarball");
}

TEST_F(StagedFileSignalTest, IgnoredSignalStaysIgnored) {
    int status = inChild([&] {
        std::signal(SIGINT, SIG_IGN);
        removeStagedFileOnSignals();
        StagedFile f(target_);
        if (!f.write("new tarball")) ::_exit(2);
        ::raise(SIGINT);
        if (!f.commit()) ::_exit(3);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(targetText(), "new tarball");
}

}  // namespace
}  // namespace quarl
