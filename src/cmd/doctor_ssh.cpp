// The check of copies over SSH: scp, the key and the head node's host key,
// as `vesk get-pem` and `vesk veltro export` will use them.
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cmd/doctor_checks.h"
#include "cmd/scp.h"
#include "quarl/file.h"
#include "quarl/ssh_key.h"

namespace vesk::cmd {
namespace {

// A key file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxKeyBytes = 1 << 20;

// Walks the colon-separated list and returns the first regular file this process may execute. An
// empty entry means the current directory, so for "/usr/bin::/bin" and scp it tries /usr/bin/scp,
// ./scp and /bin/scp. The S_ISREG test keeps out directories, which usually have the execute bit
// as well.
std::optional<std::string> onPath(const std::string& program, const std::string& path) {
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + program;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos) return std::nullopt;
        start = end + 1;
    }
}

// Without a line end, find_first_of gives npos and substr returns the whole text.
std::string firstLine(const std::string& text) {
    const auto end = text.find_first_of("\r\n");
    return text.substr(0, end);
}

// Takes the brackets off an IPv6 address, so "[::1]" becomes "::1"; other hosts pass unchanged.
std::string bareHost(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// One partial finding; checkSshCopies folds several of these into a single result.
struct Part {
    CheckStatus status = CheckStatus::Ok;
    std::string fact;
    std::string hint{};
};

Part scpPart(const DoctorInput& in) {
    auto scp = onPath("scp", in.process.env("PATH").value_or(""));
    if (!scp) return {CheckStatus::Failed, "scp is not on the search path (PATH)", "install the OpenSSH client"};
    // scp has no version option of its own; it comes with ssh, which says its version.
    auto version = onPath("ssh", in.process.env("PATH").value_or("")) ? runProgram("ssh", {"-V"}) : ProgramRun{};
    // The version is only a courtesy: if ssh is missing or prints nothing, the parentheses are
    // left out and the part stays Ok. A first line "OpenSSH_X, OpenSSL Y" is cut at the comma to
    // "OpenSSH_X".
    const std::string v = firstLine(version.output);
    return {CheckStatus::Ok, "scp " + *scp + (v.empty() ? "" : " (" + v.substr(0, v.find(',')) + ")")};
}

// Tests go from the file to its contents to the agent, and the first failure ends the part. A key
// without a pass phrase is done before the agent matters.
Part keyPart(const DoctorInput& in) {
    const std::string& key = in.sshKey;
    struct stat st;
    if (::stat(key.c_str(), &st) != 0)
        return {CheckStatus::Failed, fmt::format("key {}: {}", key, std::strerror(errno)), "give the path of your private key to -k"};
    auto text = quarl::readRegularFile(key, kMaxKeyBytes);
    if (!text) return {CheckStatus::Failed, text.error().text(), "make the key readable by you"};
    // Any permission bit for group or others fails: 0640 & 077 is 040, while 0600 & 077 is 0.
    if ((st.st_mode & 077) != 0)
        return {CheckStatus::Failed,
                fmt::format("key {} may be read by others (mode {:04o}), and ssh refuses such a key", key, st.st_mode & 07777),
                "chmod 600 " + key};
    auto facts = quarl::inspectSshKey(*text);
    if (!facts.recognised) return {CheckStatus::Failed, "key " + key + " is no SSH private key", "give the private key, not the .pub file"};
    if (!facts.encrypted) return {CheckStatus::Ok, "key " + key + " (no pass phrase)"};
    // The key file may not give up its fingerprint while it is encrypted, so the .pub file beside
    // it is the second source. If that fails too, the fingerprint stays empty.
    auto fingerprint = facts.fingerprint;
    if (!fingerprint) {
        if (auto pub = quarl::readRegularFile(key + ".pub", kMaxKeyBytes)) fingerprint = quarl::publicKeyFingerprint(*pub);
    }
    const std::string addIt = "load it into an agent first: eval \"$(ssh-agent)\"; ssh-add " + key;
    if (!in.process.env("SSH_AUTH_SOCK"))
        return {CheckStatus::Failed, "key " + key + " has a pass phrase and no agent runs (SSH_AUTH_SOCK unset)", addIt};
    auto listed = runProgram("ssh-add", {"-l"});
    // ssh-add -l lists the fingerprints of the loaded keys, so finding ours there means that scp
    // can use the key without asking for the pass phrase.
    if (fingerprint && listed.ok && listed.output.find(*fingerprint) != std::string::npos)
        return {CheckStatus::Ok, "key " + key + " (pass phrase; the agent holds it)"};
    // With no fingerprint there is nothing to look for in the list, so the result is a warning and
    // not a failure.
    if (!fingerprint)
        return {CheckStatus::Warning, "key " + key + " has a pass phrase; whether the agent holds it cannot be told",
                "make sure ssh-add -l lists it"};
    return {CheckStatus::Failed, "key " + key + " has a pass phrase and the agent does not hold it", "ssh-add " + key};
}

// Looks the host up with ssh-keygen -F rather than by searching the text, since known_hosts may
// hold hashed names. The user's file is tried before the system-wide one.
Part hostKeyPart(const DoctorInput& in, const std::string& host) {
    std::vector<std::string> files = {in.account.HomeDir + "/.ssh/known_hosts", "/etc/ssh/ssh_known_hosts"};
    if (!onPath("ssh-keygen", in.process.env("PATH").value_or("")))
        return {CheckStatus::Warning, "ssh-keygen is not on the search path: the host key cannot be looked up",
                "install the OpenSSH client"};
    for (const auto& file : files) {
        // A file that is missing or unreadable is passed over, as the other one may still know the
        // host.
        if (::access(file.c_str(), R_OK) != 0) continue;
        auto found = runProgram("ssh-keygen", {"-F", host, "-f", file});
        if (found.ok && !found.output.empty()) return {CheckStatus::Ok, "host key of " + host + " known (" + file + ")"};
    }
    // The suggested command appends to files.front(), the user's own file.
    return {CheckStatus::Failed, "the host key of " + host + " is not known, and scp without a terminal refuses it",
            fmt::format("check the head node's key fingerprint, then: ssh-keyscan -H {} >> {}", host, files.front())};
}

}  // namespace

CheckResult checkSshCopies(const DoctorInput& in, DoctorState& state) {
    const std::string name = "copies over SSH";
    if (in.sshKey.empty())
        return doctor::skipped(name, "no SSH key given",
                               "give -k SSH_KEY to check what vesk get-pem and vesk veltro export need");
    std::vector<Part> parts = {scpPart(in), keyPart(in)};
    // Without a resolved address there is no host to look up, so only scp and the key are judged.
    if (state.resolved) parts.push_back(hostKeyPart(in, bareHost(state.resolved->server.Address)));
    CheckResult result{name, CheckStatus::Ok, ""};
    std::vector<std::string> facts, hints;
    for (const auto& p : parts) {
        facts.push_back(p.fact);
        hints.push_back(p.hint);
        // Keeps the worst status: Failed always wins, and a warning only replaces Ok. Failed
        // followed by Warning therefore stays Failed.
        if (p.status == CheckStatus::Failed || (p.status == CheckStatus::Warning && result.status == CheckStatus::Ok))
            result.status = p.status;
    }
    result.fact = doctor::joined(facts);
    // The facts of all parts are shown in every case, the hints only when something is not Ok.
    if (result.status != CheckStatus::Ok) result.hint = doctor::joined(hints);
    return result;
}

}  // namespace vesk::cmd
