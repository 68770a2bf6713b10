/*
 * Runs a fixed table of checks one after another over a shared DoctorState, and holds the first
 * check, that of the address, along with the text helpers for wording results. checkAddress has to
 * come first, since it stores the resolved server, the certificate flag and the port for the later
 * ones. A failed check does not end the run.
 */
#include "cmd/doctor_checks.h"

#include <fmt/format.h>

#include <charconv>
#include <ctime>
#include <ostream>

#include "cmd/root.h"
#include "quarl/http.h"

namespace vesk::cmd {

namespace doctor {

// Days are cut toward zero: 36 hours ahead reads "in 1 day", 36 hours back "1 day ago", and less
// than 24 hours either way gives 0 days.
std::string dateAndDistance(std::int64_t when, std::int64_t now) {
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", &tm);
    const std::int64_t days = (when - now) / 86400;
    if (when >= now) return fmt::format("{} (in {} day{})", date, days, days == 1 ? "" : "s");
    return fmt::format("{} ({} day{} ago)", date, -days, days == -1 ? "" : "s");
}

CheckResult skipped(std::string name, std::string why, std::string hint) {
    return CheckResult{std::move(name), CheckStatus::Skipped, std::move(why), std::move(hint)};
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += "; ";
        out += p;
    }
    return out;
}

// Before an address is resolved, or when no context is in use, the command is given without
// --context. SSH_KEY is a placeholder that the user replaces.
std::string getPemCommand(const DoctorState& state) {
    const bool inContext = state.resolved && state.resolved->origin.context;
    return inContext ? "vesk get-pem --context " + state.resolved->origin.context->name + " -k SSH_KEY"
                     : "vesk get-pem -k SSH_KEY";
}

}  // namespace doctor

namespace {

// The whole text must be the number: "8443" is taken, while "8443x", " 80", "0", "65536" and empty
// text give nothing.
std::optional<int> portNumber(const std::string& text) {
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > 65535) return std::nullopt;
    return n;
}

}  // namespace

CheckResult checkAddress(const DoctorInput& in, DoctorState& state) {
    const std::string name = "address";
    // Resolution's own warning lines have no place here: the checks say it in their own words.
    std::ostream quiet(nullptr);
    // The first try includes the certificate files. If it fails, its error is kept for
    // checkCertificateFiles and a second try asks for the address alone, so trouble with the files
    // is not reported as a bad address.
    auto full = resolveServerWithOrigin(in.global, in.account, in.process, quiet, false);
    if (!full) {
        state.filesError = full.error().text();
        full = resolveServerWithOrigin(in.global, in.account, in.process, quiet, true);
    }
    if (!full)
        return {name, CheckStatus::Failed, full.error().text(),
                "name a known context (vesk context list), or fix --address, QUARL_ADDRESS and QUARL_PORT"};
    // Stored before the remaining tests, so the certificate checks can still work when the host or
    // port is refused. The port stays 0 until every test has passed.
    state.resolved = std::move(*full);
    const ServerOrigin& origin = state.resolved->origin;
    const quarl::Server& server = state.resolved->server;
    state.certificates = !server.PemPath.empty();
    std::string fact = fmt::format("{} ({}), port {} ({}), {}", origin.host.value, origin.host.source,
                                   origin.port.value, origin.port.source,
                                   state.certificates ? "HTTPS with client certificate" : "plain HTTP");
    if (origin.context)
        fact += fmt::format("; context {} ({})", origin.context->name, sourceWord(origin.context->source));
    if (auto problem = quarl::baseUrlProblem(server.BaseURL))
        return {name, CheckStatus::Failed, fact + ": " + *problem, "give the address as HOST or HOST:PORT"};
    auto port = portNumber(origin.port.value);
    if (!port)
        return {name, CheckStatus::Failed, fact + ": the port is not a number from 1 to 65535",
                "fix the port in --address, QUARL_PORT or the context's address file"};
    if (origin.host.value.empty())
        return {name, CheckStatus::Failed, fact + ": the host name is empty",
                "give the head node's name in --address, QUARL_ADDRESS or the context's address file"};
    state.port = *port;
    return {name, CheckStatus::Ok, fact};
}

std::vector<CheckResult> runChecks(const DoctorInput& in, const std::function<void(const CheckResult&)>& report) {
    using Check = CheckResult (*)(const DoctorInput&, DoctorState&);
    static constexpr Check kChecks[] = {checkAddress,     checkCertificateFiles, checkClientCertificate,
                                        checkCaFile,      checkNetwork,          checkTls,
                                        checkHeadNode,    checkSshCopies};
    DoctorState state;
    std::vector<CheckResult> results;
    for (Check check : kChecks) {
        results.push_back(check(in, state));
        // The reference is good only during the call, because a later push_back may move the
        // results.
        report(results.back());
    }
    return results;
}

}  // namespace vesk::cmd
