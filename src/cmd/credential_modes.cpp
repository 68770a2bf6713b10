/*
 * Checks the permission bits of a server's certificate files and their directory, and writes a
 * warning for each one that is too open. It changes no modes and returns no status, so the caller
 * carries on either way.
 */
#include "cmd/credential_modes.h"

#include <fmt/format.h>
#include <fmt/ostream.h>
#include <sys/stat.h>

#include <string>

namespace vesk::cmd {
namespace {

const std::string kSystemPairDir = "/etc/ssl/certs/";

// "vesk: warning: <what> <path> <state> (mode 0644); run <fix> on it" when
// any of `bits` is set in the mode of `path`.
void warnIf(std::ostream& err, const std::string& path, mode_t bits, const char* what, const char* state,
            const char* fix) {
    struct stat st;
    // A path that cannot be examined is passed over silently.
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & bits) == 0) return;
    // The mask drops the file type bits, so a regular file's 0100644 prints as 0644.
    fmt::print(err, "vesk: warning: {} {} {} (mode {:04o}); run {} on it\n", what, path, state, st.st_mode & 07777,
               fix);
}

}  // namespace

void warnLooseCredentials(const quarl::Server& server, std::ostream& err) {
    // Without a client file path, as for plain HTTP, there is nothing to check.
    if (server.PemPath.empty()) return;
    const auto slash = server.PemPath.rfind('/');
    // Empty for a path with no slash or with its only slash in front, and the directory check is
    // then skipped.
    const std::string dir = server.PemPath.substr(0, slash == std::string::npos ? 0 : slash);
    const bool perUser = !server.PemPath.starts_with(kSystemPairDir);
    constexpr mode_t kOthersRead = S_IRGRP | S_IROTH, kOthersWrite = S_IWGRP | S_IWOTH;
    if (perUser)
        warnIf(err, server.PemPath, kOthersRead, "the client file", "holds the private key and is readable by others",
               "chmod 600");
    warnIf(err, server.CertPath, kOthersWrite, "the CA file", "is writable by others", "chmod go-w");
    if (!dir.empty()) warnIf(err, dir, kOthersWrite, "the directory", "is writable by others", "chmod go-w");
    err.flush();
}

}  // namespace vesk::cmd
