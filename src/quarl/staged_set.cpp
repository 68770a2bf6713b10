#include "quarl/staged_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "quarl/staged_file.h"

namespace quarl {
namespace {

constexpr int kNameAttempts = 100;

// A second name for the existing file `target`, so that it can be put back.
// Empty when there is no old file (`existed` false) or no link can be made.
std::string linkOldFile(const std::string& dir, const std::string& name, bool& existed) {
    const std::string target = dir + "/" + name;
    struct stat st;
    existed = ::lstat(target.c_str(), &st) == 0;
    for (int attempt = 0; existed && attempt < kNameAttempts; ++attempt) {
        std::string backup = stagingName(dir, name + ".old");
        if (::link(target.c_str(), backup.c_str()) == 0) return backup;
        if (errno != EEXIST) break;
    }
    return {};
}

}  // namespace

StagedSet::StagedSet(std::string dir, std::vector<StagedTarget> targets)
    : dir_(std::move(dir)), targets_(std::move(targets)) {}

StagedSet::~StagedSet() { removeStaged(); }

void StagedSet::removeStaged() {
    for (auto& s : staged_) {
        if (!s.path.empty()) ::unlink(s.path.c_str());
        withdrawStaged(s.slot);
    }
    staged_.clear();
}

Status StagedSet::create() {
    for (const auto& t : targets_) {
        Staged s;
        const int fd = createStaged(dir_, t.name, 0600, s.path, s.slot);
        if (fd < 0) {
            const int err = errno;
            removeStaged();
            return fail("cannot create a file in " + dir_ + ": " + std::strerror(err));
        }
        ::close(fd);
        staged_.push_back(std::move(s));
    }
    return {};
}

// Puts the old files of the first `replaced` targets back; a target that
// had no file goes again. (One whose old file could not be linked keeps
// its new content: that is still better than nothing.)
void StagedSet::restore(std::size_t replaced, const std::vector<std::string>& backups,
                        const std::vector<bool>& existed) {
    for (std::size_t i = 0; i < replaced; ++i) {
        const std::string target = targetPath(i);
        if (!backups[i].empty()) {
            ::rename(backups[i].c_str(), target.c_str());
        } else if (!existed[i]) {
            ::unlink(target.c_str());
        }
    }
}

Status StagedSet::commit() {
    // The whole exchange runs with the stop signals held back: a signal
    // finds either every old file or every new one.
    StopSignalsHeld held;
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        if (::chmod(staged_[i].path.c_str(), targets_[i].mode) != 0)
            return fail("chmod " + staged_[i].path + ": " + std::strerror(errno));
    }
    std::vector<std::string> backups;
    std::vector<bool> existed;
    for (const auto& t : targets_) {
        bool was = false;
        backups.push_back(linkOldFile(dir_, t.name, was));
        existed.push_back(was);
    }
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        const std::string target = targetPath(i);
        if (::rename(staged_[i].path.c_str(), target.c_str()) != 0) {
            const int err = errno;
            restore(i, backups, existed);
            for (const auto& b : backups)
                if (!b.empty()) ::unlink(b.c_str());
            return fail("rename " + staged_[i].path + " " + target + ": " + std::strerror(err));
        }
        staged_[i].path.clear();
    }
    for (const auto& b : backups)
        if (!b.empty()) ::unlink(b.c_str());
    removeStaged();
    return {};
}

}  // namespace quarl
