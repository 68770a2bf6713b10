#include "quarl/staged_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace quarl {
namespace {

namespace fs = std::filesystem;

class StagedSetTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = (fs::temp_directory_path() / ("staged-set-" + std::to_string(::getpid()))).string();
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string read(const std::string& name) {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::set<std::string> entries() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }
    mode_t modeOf(const std::string& name) {
        struct stat st {};
        EXPECT_EQ(::stat((dir_ + "/" + name).c_str(), &st), 0);
        return st.st_mode & 07777;
    }

    std::string dir_;
};

TEST_F(StagedSetTest, CommitPutsEveryFileInPlaceWithItsMode) {
    put(dir_ + "/key.pem", "old key");
    mode_t old = ::umask(0);
    {
        StagedSet set(dir_, {{"key.pem", 0600}, {"ca.crt", 0644}});
        ASSERT_TRUE(set.create());
        EXPECT_EQ(fs::status(set.stagedPath(0)).permissions(), fs::perms(0600)) << "private while written";
        put(set.stagedPath(0), "new key");
        put(set.stagedPath(1), "new ca");
        ASSERT_TRUE(set.commit());
    }
    ::umask(old);
    EXPECT_EQ(read("key.pem"), "new key");
    EXPECT_EQ(read("ca.crt"), "new ca");
    EXPECT_EQ(modeOf("key.pem"), 0600u);
    EXPECT_EQ(modeOf("ca.crt"), 0644u);
    EXPECT_EQ(entries(), (std::set<std::string>{"key.pem", "ca.crt"}));
}

TEST_F(StagedSetTest, AnAbandonedSetLeavesTheOldFilesAndNothingElse) {
    put(dir_ + "/key.pem", "old key");
    {
        StagedSet set(dir_, {{"key.pem", 0600}, {"ca.crt", 0644}});
        ASSERT_TRUE(set.create());
        put(set.stagedPath(0), "new key");
    }
    EXPECT_EQ(read("key.pem"), "old key");
    EXPECT_EQ(entries(), std::set<std::string>{"key.pem"});
}

TEST_F(StagedSetTest, AFailedRenamePutsTheFilesAlreadyReplacedBack) {
    put(dir_ + "/key.pem", "old key");
    fs::create_directories(dir_ + "/ca.crt/inside");  // a rename over it fails
    {
        StagedSet set(dir_, {{"key.pem", 0600}, {"extra.pem", 0600}, {"ca.crt", 0644}});
        ASSERT_TRUE(set.create());
        for (std::size_t i = 0; i < 3; ++i) put(set.stagedPath(i), "new");
        auto st = set.commit();
        ASSERT_FALSE(st);
        EXPECT_TRUE(st.error().text().starts_with("rename " + dir_ + "/.ca.crt.")) << st.error().text();
    }
    EXPECT_EQ(read("key.pem"), "old key");
    EXPECT_EQ(entries(), (std::set<std::string>{"key.pem", "ca.crt"})) << "extra.pem had no old file: it goes again";
}

TEST_F(StagedSetTest, ADirectoryThatIsNoneFailsAtOnceByItsPathAndReason) {
    put(dir_ + "/file", "x");
    StagedSet set(dir_ + "/file", {{"key.pem", 0600}});
    auto st = set.create();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), "cannot create a file in " + dir_ + "/file: Not a directory");
    EXPECT_EQ(entries(), std::set<std::string>{"file"});
}

}  // namespace
}  // namespace quarl
