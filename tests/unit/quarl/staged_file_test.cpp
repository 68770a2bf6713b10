#include "quarl/staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quarl {
namespace {

namespace fs = std::filesystem;

class StagedFileTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("staged-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        target_ = (dir_ / "slurm.tgz").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
    std::string target_;
};

TEST_F(StagedFileTest, CommitReplacesTheTargetWithEverythingWritten) {
    put(target_, "old content that is longer than the new one");
    std::string big(9 << 20, 'x');  // more than one write buffer
    big.back() = 'y';
    {
        StagedFile f(target_);
        ASSERT_TRUE(f.write("head:"));
        ASSERT_TRUE(f.write(big));
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(read(target_), "head:" + big);
    EXPECT_EQ(entries(), std::vector<std::string>{"slurm.tgz"});
}

TEST_F(StagedFileTest, AbandonedWriteLeavesTheOldFileAndNoTemporary) {
    put(target_, "good old tarball");
    {
        StagedFile f(target_);
        ASSERT_TRUE(f.write(std::string(5 << 20, 'z')));
    }
    EXPECT_EQ(read(target_), "good old tarball");
    EXPECT_EQ(entries(), std::vector<std::string>{"slurm.tgz"});
}

TEST_F(StagedFileTest, EmptyCommitCreatesAnEmptyFileUnderTheMask) {
    mode_t old = ::umask(027);
    {
        StagedFile f(target_);
        ASSERT_TRUE(f.commit());
    }
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(StagedFileTest, ALinkIsWrittenThroughAndTheOldModeKept) {
    fs::create_directories(dir_ / "store");
    const std::string stored = (dir_ / "store" / "slurm-1.tgz").string();
    put(stored, "old");
    fs::permissions(stored, fs::perms(0600));
    fs::create_symlink("store/slurm-1.tgz", target_);
    {
        StagedFile f(target_);
        ASSERT_TRUE(f.write("new"));
        ASSERT_TRUE(f.commit());
    }
    EXPECT_TRUE(fs::is_symlink(target_));
    EXPECT_EQ(read(stored), "new");
    EXPECT_EQ(fs::status(stored).permissions(), fs::perms(0600));
    std::vector<std::string> stores;
    for (const auto& e : fs::directory_iterator(dir_ / "store")) stores.push_back(e.path().filename().string());
    EXPECT_EQ(stores, std::vector<std::string>{"slurm-1.tgz"});
}

TEST_F(StagedFileTest, MissingDirectoryIsACreationFailure) {
    std::string target = (dir_ / "absent" / "lsf.tgz").string();
    StagedFile f(target);
    auto st = f.write("x");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(),
              "failed to create file " + target + ": open " + target + ": No such file or directory");
}

}  // namespace
}  // namespace quarl
