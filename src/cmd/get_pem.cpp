#include <fmt/format.h>
#include <fmt/ostream.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "cmd/groups.h"
#include "cmd/options.h"
#include "cmd/root.h"
#include "cmd/scp.h"

namespace vesk::cmd {
namespace {

std::string sshKeyFlag;
bool systemFlag = false;

const std::string kSystemCertDir = "/etc/ssl/certs";
const std::string kRemoteDir = "/etc/nginx/ssl/";

// The per-user directory will hold the client's private key: owner only.
constexpr mode_t kUserDirMode = 0700;

// Creates `dir` (one level) when it does not exist. A directory we cannot
// even look at is left alone and the copy decides.
bool ensureDirectory(Invocation& inv, const std::string& dir) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 || errno != ENOENT) return true;
    if (::mkdir(dir.c_str(), kUserDirMode) == 0) return true;
    fmt::print(inv.out, "Failed to create directory {}: mkdir {}: {}\n", dir, dir, std::strerror(errno));
    fmt::print(inv.out, "Please create directory {} and try again\n", dir);
    return false;
}

bool copyFromHeadNode(Invocation& inv, const std::string& remoteFile, const std::string& localPlace) {
    auto copy = runScp({"-i", sshKeyFlag, "rocky@" + server.Address + ":" + kRemoteDir + remoteFile, localPlace});
    if (copy.ok) return true;
    fmt::print(inv.out, "Failed to retrieve pem file: {}\n", copy.output);
    return false;
}

int getPem(Invocation& inv) {
    setBaseAddress(inv.out);
    auto account = currentAccount();
    if (!account) {
        fmt::print(inv.out, "Failed to get current user: {}\n", account.error().text());
        return 1;
    }
    if (systemFlag && account->Uid != "0") {
        inv.out << "Must be superuser to specify \"-s\" flag\n";
        return 1;
    }
    const std::string dir = systemFlag ? kSystemCertDir : account->HomeDir + "/.vesk";
    if (!ensureDirectory(inv, dir)) return 1;
    if (!copyFromHeadNode(inv, "client.pem", dir + "/BrenmoorClient.pem")) return 1;
    if (!copyFromHeadNode(inv, "BrenmoorRootCA.crt", dir)) return 1;
    fmt::print(inv.out, "Pem file downloaded successfully to {}\n", dir);
    return 0;
}

}  // namespace

Command getPemCommand() {
    return Command{
        .word = "get-pem",
        .short_help = "Retrieve the pem file from the Quarl head node",
        .long_help = "vesk get-pem copies the pem file from the Quarl\n"
                     "head node. A valid ssh key is required to be able to copy the files.\n"
                     "The file is copied to the current user's home directory under the .vesk\n"
                     "directory. There is also the option to download the file to /etc/ssl/certs/,\n"
                     "this requires root privileges and enables vesk for all users.",
        .options = {required(textOption("key", 'k', &sshKeyFlag, "Path to the private ssh key for the Quarl head node")),
                    boolOption("sys", 's', &systemFlag, false,
                               "Download and install the pem file to /etc/ssl/certs instead of home directory. "
                               "(requires root)")},
        .pre_run = requireText(sshKeyFlag, "Must specify key path."),
        .action = getPem,
    };
}

}  // namespace vesk::cmd
