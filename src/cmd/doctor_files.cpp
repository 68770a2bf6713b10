// The checks of the certificate files: where they are and who may read or
// change them, the client certificate and its key, and the CA file.
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cmd/doctor_checks.h"
#include "quarl/certificate_facts.h"
#include "quarl/file.h"

namespace vesk::cmd {
namespace {

using doctor::joined;

// Warnings start at this many days before a certificate's end.
constexpr std::int64_t kExpiryWarningDays = 30;
constexpr std::int64_t kDay = 86400;

// A client file anywhere below this directory counts as shared by the whole machine, which turns
// off the tests of ownership and of who can read the key.
const std::string kSystemPairDir = "/etc/ssl/certs";

// "/a/b.pem" gives "/a", "/b.pem" gives "/" and a bare "b.pem" gives ".".
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

/// Collects problems of one check: the worst status, the facts and the hints.
struct Findings {
    CheckStatus status = CheckStatus::Ok;
    std::vector<std::string> problems;
    std::vector<std::string> hints;

    // The status only gets worse: a warning after a failure leaves it at Failed. Each problem adds
    // one hint, which may be empty.
    void add(CheckStatus s, std::string problem, std::string hint) {
        if (s == CheckStatus::Failed || (s == CheckStatus::Warning && status == CheckStatus::Ok)) status = s;
        problems.push_back(std::move(problem));
        hints.push_back(std::move(hint));
    }
    // With no problems the fact stands alone. Otherwise the text reads "fact: first; second", and
    // empty hints drop out when joined.
    CheckResult result(std::string name, const std::string& fact) const {
        if (problems.empty()) return {std::move(name), status, fact};
        return {std::move(name), status, fact + ": " + joined(problems), joined(hints)};
    }
};

// The file must be there, a regular file and readable; then what others may do with it.
std::optional<std::string> readChecked(const std::string& path, const char* what, bool perUser, uid_t uid,
                                       Findings& f) {
    // stat follows symbolic links, so a link to a regular file passes and the mode and owner
    // tested below are those of its target.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // The empty hint is a marker that checkCertificateFiles replaces with the command that
        // fetches the pair; this function has no state from which to build it.
        f.add(CheckStatus::Failed, fmt::format("{} {}: {}", what, path, std::strerror(errno)),
              "");
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        f.add(CheckStatus::Failed, fmt::format("{} {} is not a regular file", what, path),
              fmt::format("replace {} with the file itself", path));
        return std::nullopt;
    }
    auto text = quarl::readRegularFile(path);
    if (!text) {
        f.add(CheckStatus::Failed, text.error().text(), fmt::format("make {} readable by you", path));
        return std::nullopt;
    }
    // `what` is both wording and switch: exactly "client file" selects the rules for a private
    // key, anything else those for a CA file. Rewording it at the call alone would drop the key
    // test. The warnings from here on do not withhold the text, which is still returned.
    const bool holdsKey = std::string_view(what) == "client file";
    // Mode 0640 or 0644 gives this warning and 0600 does not. A CA file holds no secret, so only
    // write access by others matters there.
    if (holdsKey && perUser && (st.st_mode & (S_IRGRP | S_IROTH)))
        f.add(CheckStatus::Warning,
              fmt::format("the client file holds the private key and is readable by others (mode {:04o})",
                          st.st_mode & 07777),
              "chmod 600 " + path);
    if (!holdsKey && (st.st_mode & (S_IWGRP | S_IWOTH)))
        f.add(CheckStatus::Warning, fmt::format("{} is writable by others (mode {:04o})", what, st.st_mode & 07777),
              "chmod go-w " + path);
    if (perUser && st.st_uid != uid)
        f.add(CheckStatus::Warning, fmt::format("{} belongs to user id {}, not to you", what, st.st_uid),
              fmt::format("chown {} {}", uid, path));
    return std::move(*text);
}

// Write access to a directory can let others replace the files in it whatever the files' own modes
// say, hence a separate test. A directory that cannot be examined adds no finding.
void checkDirectory(const std::string& dir, bool perUser, uid_t uid, Findings& f) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return;
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        f.add(CheckStatus::Warning,
              fmt::format("the directory {} is writable by others (mode {:04o})", dir, st.st_mode & 07777),
              "chmod go-w " + dir);
    if (perUser && st.st_uid != uid)
        f.add(CheckStatus::Warning, fmt::format("the directory {} belongs to user id {}, not to you", dir, st.st_uid),
              fmt::format("chown {} {}", uid, dir));
}

std::string validity(const quarl::CertificateFacts& c, std::int64_t now) {
    return "valid until " + doctor::dateAndDistance(c.notAfter, now);
}

// Expired, not yet valid, or ending soon.
void judgeValidity(const quarl::CertificateFacts& c, std::int64_t now, const std::string& what,
                   const std::string& renew, Findings& f) {
    // At most one finding is added. A certificate whose end equals `now` does not count as expired
    // yet and falls through to the warning with 0 days.
    if (c.notAfter < now) {
        f.add(CheckStatus::Failed, what + " has expired", renew);
    } else if (c.notBefore > now) {
        f.add(CheckStatus::Failed, what + " is not valid before " + doctor::dateAndDistance(c.notBefore, now),
              "check this machine's clock (date -u), or wait until then");
    } else if (c.notAfter - now < kExpiryWarningDays * kDay) {
        // The limit is 30 * 86400 = 2592000 seconds: with exactly that left there is no warning,
        // with one second less it says 29 days, as the division drops the rest.
        f.add(CheckStatus::Warning, fmt::format("{} expires in {} days", what, (c.notAfter - now) / kDay), renew);
    }
}

}  // namespace

// Besides its own result, this check stores the text of both files and whether both could be read,
// on which the client certificate and CA checks depend.
CheckResult checkCertificateFiles(const DoctorInput&, DoctorState& state) {
    const std::string name = "certificate files";
    if (!state.resolved) return doctor::skipped(name, "no address");
    const ServerOrigin& origin = state.resolved->origin;
    const quarl::Server& server = state.resolved->server;
    // Comes before the plain HTTP case, so that files which were refused are reported with their
    // own error and not as absent.
    if (!state.filesError.empty())
        return {name, CheckStatus::Failed, state.filesError, "fetch both files with " + doctor::getPemCommand(state)};
    if (!state.certificates) {
        std::string where;
        // Searched directories "/a" and "/b" give "none in /a/ nor /b/".
        for (const auto& dir : origin.searched) where += (where.empty() ? "" : " nor ") + dir + "/";
        return {name, CheckStatus::Warning, "none in " + where + "; vesk uses plain HTTP, unencrypted",
                "for mutual TLS, fetch the files with " + doctor::getPemCommand(state)};
    }
    const uid_t uid = ::getuid();
    // The added slash keeps a sibling such as "/etc/ssl/certs-old" from counting as the system
    // directory.
    const bool perUser = !server.PemPath.starts_with(kSystemPairDir + "/");
    Findings f;
    // Both files are read even if the first fails, so one run shows the problems of both.
    auto client = readChecked(server.PemPath, "client file", perUser, uid, f);
    auto ca = readChecked(server.CertPath, "CA file", perUser, uid, f);
    const std::string dir = directoryOf(server.PemPath);
    checkDirectory(dir, perUser, uid, f);
    // A missing file's hint is the command that fetches the pair.
    for (auto& h : f.hints)
        if (h.empty()) h = "fetch both files with " + doctor::getPemCommand(state);
    // Needs both texts; warnings about modes or owners do not clear it, so such files are still
    // inspected by the next checks.
    state.filesReadable = client && ca;
    if (client) state.clientPem = std::move(*client);
    if (ca) state.caPem = std::move(*ca);
    const std::string fact = fmt::format("client {}, CA {} ({})", server.PemPath, server.CertPath,
                                         origin.context ? "context " + origin.context->name
                                         : perUser      ? std::string("your own")
                                                        : std::string("system-wide"));
    return f.result(name, fact);
}

CheckResult checkClientCertificate(const DoctorInput& in, DoctorState& state) {
    const std::string name = "client certificate";
    // With plain HTTP filesReadable is false as well, so this test has to come first for the skip
    // to give the true reason.
    if (!state.certificates) return doctor::skipped(name, "plain HTTP: no client certificate");
    if (!state.filesReadable) return doctor::skipped(name, "the certificate files cannot be read");
    const std::string renew = "fetch a new one with " + doctor::getPemCommand(state);
    auto facts = quarl::inspectClientFile(state.clientPem);
    if (!facts.certificate)
        return {name, CheckStatus::Failed, "no certificate in " + state.resolved->server.PemPath, renew};
    const auto& c = *facts.certificate;
    Findings f;
    judgeValidity(c, in.now, "it", renew, f);
    // The key is judged apart from the dates, so an expired certificate with a wrong key lists
    // both problems in one result. A matching key adds no finding and shows up in the fact
    // instead.
    switch (facts.key) {
        case quarl::KeyState::Matches: break;
        case quarl::KeyState::Missing:
            f.add(CheckStatus::Failed, "the file holds no private key",
                  "the client file needs the certificate and its key together; " + renew);
            break;
        case quarl::KeyState::Encrypted:
            f.add(CheckStatus::Failed, "the private key is encrypted (vesk asks for no pass phrase)",
                  "write the key without a pass phrase: openssl pkey -in KEY -out PLAIN_KEY, and put it after the "
                  "certificate in the client file");
            break;
        case quarl::KeyState::Unreadable:
            f.add(CheckStatus::Failed, "the private key cannot be read", renew);
            break;
        case quarl::KeyState::Mismatch:
            f.add(CheckStatus::Failed, "the private key does not belong to the certificate", renew);
            break;
    }
    const std::string fact = fmt::format("subject {}, issuer {}, {}{}", c.subject, c.issuer, validity(c, in.now),
                                         facts.key == quarl::KeyState::Matches ? ", key matches" : "");
    return f.result(name, fact);
}

CheckResult checkCaFile(const DoctorInput& in, DoctorState& state) {
    const std::string name = "CA file";
    if (!state.certificates) return doctor::skipped(name, "plain HTTP: no CA file");
    if (!state.filesReadable) return doctor::skipped(name, "the certificate files cannot be read");
    const std::string& path = state.resolved->server.CertPath;
    auto certs = quarl::inspectCaFile(state.caPem, path);
    if (!certs) return {name, CheckStatus::Failed, certs.error().text(), "fetch it again with " + doctor::getPemCommand(state)};
    // The subject and dates come from the first certificate in the file, while the count covers
    // all of them. front() needs a non-empty list, so a successful inspectCaFile has to deliver at
    // least one.
    const auto& first = certs->front();
    Findings f;
    judgeValidity(first, in.now, "the CA", "fetch the head node's current CA with " + doctor::getPemCommand(state), f);
    std::string issued;
    // A returned text says why the client certificate does not chain to this CA. That is only a
    // warning, since the server decides which issuers it accepts; without a problem, the fact
    // gains a note that this CA issued it.
    if (auto problem = quarl::chainProblem(state.clientPem, state.caPem)) {
        f.add(CheckStatus::Warning, "the client certificate was not issued by this CA (" + *problem + ")",
              "the client certificate is accepted only if the server trusts its own issuer; fetch the pair together "
              "with " + doctor::getPemCommand(state));
    } else {
        issued = ", issued the client certificate";
    }
    const std::string fact = fmt::format("{} certificate{}, subject {}, {}{}", certs->size(),
                                         certs->size() == 1 ? "" : "s", first.subject, validity(first, in.now), issued);
    return f.result(name, fact);
}

}  // namespace vesk::cmd
