#include <fmt/format.h>
#include <fmt/ostream.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include "cmd/context_store.h"
#include "cmd/groups.h"
#include "cmd/root.h"
#include "cmd/scp.h"

namespace vesk::cmd {
namespace {

struct GetPemOptions {
    std::string sshKeyFlag;
    bool systemFlag = false;
};

const std::string kSystemCertDir = "/etc/ssl/certs";
const std::string kRemoteDir = "/etc/nginx/ssl/";

// The per-user directory will hold the client's private key: owner only.
constexpr mode_t kUserDirMode = 0700;

// Creates `dir` (one level) when it does not exist. A directory we cannot
// even look at is left alone and the copy decides.
bool ensureDirectory(RunContext& ctx, const std::string& dir) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 || errno != ENOENT) return true;
    if (::mkdir(dir.c_str(), kUserDirMode) == 0) return true;
    fmt::print(ctx.out, "Failed to create directory {}: mkdir {}: {}\n", dir, dir, std::strerror(errno));
    fmt::print(ctx.out, "Please create directory {} and try again\n", dir);
    return false;
}

// A name beside `name` in `dir` that nothing holds yet: ".<name>.<random>".
std::string stagingPath(const std::string& dir, const std::string& name) {
    std::random_device random;
    for (;;) {
        std::string path = fmt::format("{}/.{}.{:08x}", dir, name, random());
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
    }
}

// Copies the head node's `remoteFile` to `dir`/`localName`. The copy lands
// under a temporary name beside its place and replaces the file there only
// once complete: a copy that fails part-way (a full disk, a dropped
// connection) leaves the certificate that was there untouched.
bool copyFromHeadNode(RunContext& ctx, const GetPemOptions& o, const std::string& remoteFile, const std::string& dir,
                      const std::string& localName) {
    const std::string staged = stagingPath(dir, localName);
    const std::string target = dir + "/" + localName;
    // scp asks its questions on the terminal itself: what was printed so far comes first.
    ctx.out.flush();
    auto copy = runScp({"-i", o.sshKeyFlag, "rocky@" + ctx.server.Address + ":" + kRemoteDir + remoteFile, staged});
    if (copy.ok && ::rename(staged.c_str(), target.c_str()) == 0) return true;
    const int renameError = errno;
    ::unlink(staged.c_str());
    if (copy.ok) {
        fmt::print(ctx.out, "Failed to retrieve pem file: rename {} {}: {}\n", staged, target, std::strerror(renameError));
    } else {
        fmt::print(ctx.out, "Failed to retrieve pem file: {}\n", copy.output);
    }
    return false;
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
    if (!ensureDirectory(ctx, dir)) return 1;
    if (!copyFromHeadNode(ctx, o, "client.pem", dir, "BrenmoorClient.pem")) return 1;
    if (!copyFromHeadNode(ctx, o, "BrenmoorRootCA.crt", dir, "BrenmoorRootCA.crt")) return 1;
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
