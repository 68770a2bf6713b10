#pragma once
// Files that belong together (a client certificate and its CA) staged beside
// their targets for another program to fill, then all put in place at once
// or none: a failure leaves every old file as it was and no staged file.

#include <sys/types.h>

#include <string>
#include <vector>

#include "quarl/error.h"

namespace quarl {

struct StagedTarget {
    std::string name;  ///< the file's name in the set's directory
    mode_t mode;       ///< its permission bits once in place, whatever the file-creation mask
};

class StagedSet {
public:
    /// Nothing is created until create().
    StagedSet(std::string dir, std::vector<StagedTarget> targets);
    ~StagedSet();  ///< removes the staged files unless committed
    StagedSet(const StagedSet&) = delete;
    StagedSet& operator=(const StagedSet&) = delete;

    /// Creates an empty staged file, readable by the owner alone, beside each
    /// target; they are removed again on a stop signal. A failure reads
    /// "cannot create a file in <dir>: <reason>" and leaves none behind.
    Status create();
    /// Where the i-th target's new content is to be written.
    const std::string& stagedPath(std::size_t i) const { return staged_[i].path; }
    /// The i-th target's final path.
    std::string targetPath(std::size_t i) const { return dir_ + "/" + targets_[i].name; }

    /// Gives each staged file its mode and renames them all over their
    /// targets. Should one rename fail, the targets already replaced get
    /// their old files back (or go again when there were none), and the
    /// error reads "rename <staged> <target>: <reason>".
    Status commit();

private:
    struct Staged {
        std::string path;
        int slot = -1;
    };
    void removeStaged();
    void restore(std::size_t replaced, const std::vector<std::string>& backups, const std::vector<bool>& existed);

    std::string dir_;
    std::vector<StagedTarget> targets_;
    std::vector<Staged> staged_;
};

}  // namespace quarl
