#include <fmt/format.h>
#include <fmt/ostream.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "cmd/context_store.h"
#include "cmd/environment.h"
#include "cmd/groups.h"
#include "cmd/root.h"
#include "cmd/scp.h"
#include "quarl/staged_set.h"

namespace vesk::cmd {
namespace {

struct GetPemOptions {
    std::string sshKeyFlag;
    bool systemFlag = false;
};

const std::string kSystemCertDir = "/etc/ssl/certs";
const std::string kRemoteDir = "/etc/nginx/ssl/";

const std::string kClientFile = "BrenmoorClient.pem";
const std::string kCaFile = "BrenmoorRootCA.crt";

// The per-user directory and client file hold the client's private key:
// owner only, whatever the file-creation mask. The system-wide pair is
// there for every user to read.
constexpr mode_t kUserDirMode = 0700;
constexpr mode_t kSystemDirMode = 0755;
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kSharedFileMode = 0644;

// Creates `dir` (one level) when it does not exist. A directory we cannot
// even look at is left alone and the copy decides.
bool ensureDirectory(RunContext& ctx, const std::string& dir, mode_t mode) {
    if (!pathAbsent(dir)) return true;
    if (::mkdir(dir.c_str(), mode) == 0) return true;
    fmt::print(ctx.out, "Failed to create directory {}: mkdir {}: {}\n", dir, dir, std::strerror(errno));
    fmt::print(ctx.out, "Please create directory {} and try again\n", dir);
    return false;
}

// Gives the user's own directory mode 0700; a path that is no directory,
// or not the user's, is left to the copy to report.
void makePrivate(const std::string& dir) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) != kUserDirMode)
        (void)::chmod(dir.c_str(), kUserDirMode);
}

// Copies the head node's client file and CA file into `dir`. Both land
// under staged names, readable by the owner alone while they are written,
// and replace the pair there only once both copies succeeded: a failed or
// interrupted copy leaves the old pair whole and no partial file.
// `ownerOnly` makes the client file the user's alone (mode 0600); else it
// is there for every user to read.
bool copyPair(RunContext& ctx, const std::string& key, const std::string& dir, bool ownerOnly) {
    quarl::StagedSet pair(dir, {{kClientFile, ownerOnly ? kPrivateFileMode : kSharedFileMode},
                                {kCaFile, kSharedFileMode}});
    if (auto st = pair.create(); !st) {
        fmt::print(ctx.out, "Failed to retrieve pem file: {}\n", st.error().text());
        return false;
    }
    const std::string remote[] = {"client.pem", kCaFile};
    for (std::size_t i = 0; i < std::size(remote); ++i) {
        // scp asks its questions on the terminal itself: what was printed so far comes first.
        ctx.out.flush();
        auto copy = runScp({"-i", key, "rocky@" + ctx.server.Address + ":" + kRemoteDir + remote[i], pair.stagedPath(i)});
        if (!copy.ok) {
            fmt::print(ctx.out, "Failed to retrieve pem file: {}\n", copy.output);
            return false;
        }
    }
    if (auto st = pair.commit(); !st) {
        fmt::print(ctx.out, "Failed to retrieve pem file: {}\n", st.error().text());
        return false;
    }
    return true;
}

int getPem(RunContext& ctx, const GetPemOptions& o) {
    auto account = currentAccount();
    if (!account) {
        fmt::print(ctx.out, "Failed to get current user: {}\n", account.error().text());
        return 1;
    }
    if (o.systemFlag && account->Uid != "0") {
        ctx.out << "Must be superuser to specify \"-s\" flag\n";
        return 1;
    }
    // A context keeps its files in its own directory, fetched from its own head node.
    const bool inContext = !ctx.server.Context.empty();
    if (inContext && o.systemFlag) {
        ctx.out << "The \"-s\" flag cannot be used with a context\n";
        return 1;
    }
    const std::string dir = inContext      ? contextDir(*account, ctx.server.Context)
                            : o.systemFlag ? kSystemCertDir
                                           : account->HomeDir + "/.vesk";
    const bool perUser = !o.systemFlag;
    if (!ensureDirectory(ctx, dir, perUser ? kUserDirMode : kSystemDirMode)) return 1;
    // A per-user directory made under a strict mask, or left open to others
    // before, becomes the owner's alone.
    if (perUser) makePrivate(dir);
    if (!copyPair(ctx, o.sshKeyFlag, dir, perUser)) return 1;
    fmt::print(ctx.out, "Pem file downloaded successfully to {}\n", dir);
    return 0;
}

}  // namespace

Command getPemCommand() {
    return command(Spec<GetPemOptions>{
        .word = "get-pem",
        .shortHelp = "Retrieve the pem file from the Quarl head node",
        .longHelp = "vesk get-pem copies the pem file from the Quarl\n"
                     "head node. A valid ssh key is required to be able to copy the files.\n"
                     "The file is copied to the current user's home directory under the .vesk\n"
                     "directory. There is also the option to download the file to /etc/ssl/certs/,\n"
                     "this requires root privileges and enables vesk for all users.",
        .examples = "vesk get-pem -k ~/.ssh/headnode\nsudo vesk get-pem -k ~/.ssh/headnode -s",
        .options = {text("key", 'k', &GetPemOptions::sshKeyFlag, "Path to the private ssh key for the Quarl head node")
                        .required()
                        .completes(ValueHint::File),
                    flag("sys", 's', &GetPemOptions::systemFlag,
                         "Download and install the pem file to /etc/ssl/certs instead of home directory. "
                         "(requires root)")},
        .serverAddressOnly = true,
        .preRun = requireText(&GetPemOptions::sshKeyFlag, "Must specify key path."),
        .action = getPem,
    });
}

}  // namespace vesk::cmd
