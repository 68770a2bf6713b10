// The checks that reach the head node: its name and a TCP connection, the
// TLS handshake, and one cheap request.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "cmd/doctor_checks.h"
#include "quarl/http.h"
#include "quarl/key_pair.h"
#include "quarl/tls_probe.h"

namespace vesk::cmd {
namespace {

using StepClock = std::chrono::steady_clock;

/// The request every head node answers at once and cheaply: its own description.
constexpr const char* kCheapRead = "/v1/veltro/info";

// The separator depends on whether anything has been written yet, so two addresses give "a, b" and
// an empty list gives an empty string.
std::string addressList(const std::vector<quarl::HostAddress>& addresses) {
    std::string out;
    for (const auto& a : addresses) out += (out.empty() ? "" : ", ") + a.text;
    return out;
}

// Opens a fresh connection to the addresses that checkNetwork stored, so that check must have run
// first. The TLS probe and the plain HTTP probe each take their socket by move, so neither can
// reuse a connection.
quarl::Result<quarl::Connection> connectAgain(const DoctorInput& in, const DoctorState& state) {
    return quarl::connectTcp(state.addresses, state.port, in.timeout);
}

// A refusal of the client certificate as a TLS alert after the handshake
// (under TLS 1.3 the server judges the certificate once the handshake is done).
bool certificateAlert(const std::string& error) {
    // The match is on the wording of the error text. If that wording changes, checkHeadNode
    // reports a refused certificate as a service that does not answer.
    return error.find("refused the TLS connection with the alert") != std::string::npos ||
           error.find("alert certificate required") != std::string::npos ||
           error.find("alert unknown ca") != std::string::npos || error.find("alert bad certificate") != std::string::npos;
}

}  // namespace

// Must run before checkTls and checkHeadNode, which rely on the addresses and the reachable flag
// it leaves in the state. A port other than 0 must mean that state.resolved is set, because it is
// dereferenced right after that test.
CheckResult checkNetwork(const DoctorInput& in, DoctorState& state) {
    const std::string name = "name and network";
    if (state.port == 0) return doctor::skipped(name, "no usable address");
    const std::string& host = state.resolved->origin.host.value;
    auto found = quarl::resolveHost(host, in.timeout);
    if (!found)
        return {name, CheckStatus::Failed, fmt::format("{} does not resolve: {}", host, found.error().text()),
                "check the host name in --address, QUARL_ADDRESS or the context's address file, and this machine's "
                "DNS set-up (/etc/resolv.conf, /etc/hosts)"};
    // Kept in the state so that later connections go to these same addresses without another
    // lookup.
    state.addresses = std::move(*found);
    const bool literal = state.addresses.size() == 1 && state.addresses.front().text == host;
    const std::string resolved =
        literal ? fmt::format("{} is an IP address", host) : fmt::format("{} is {}", host, addressList(state.addresses));
    auto conn = quarl::connectTcp(state.addresses, state.port, in.timeout);
    if (!conn) {
        // A refusal gets a hint about the service and its port; every other error is put down to a
        // firewall or a host that is down.
        const bool refused = conn.error().text().find("refused") != std::string::npos;
        return {name, CheckStatus::Failed, fmt::format("{}; TCP to port {} failed: {}", resolved, state.port, conn.error().text()),
                refused ? fmt::format("nothing listens on port {} there: is the head node's service running, and is "
                                      "that its port?", state.port)
                        : "no answer: a firewall may drop the packets, or the host is down"};
    }
    // Set only once a TCP connection has opened; the failures above return before this line.
    state.reachable = true;
    return {name, CheckStatus::Ok,
            fmt::format("{}; TCP to {} port {} opened in {} ms", resolved, conn->address, state.port, conn->took.count())};
}

// Judges the server's certificate in steps: handshake, chain, client issuer, host name. A failed
// handshake or a missing certificate ends the check, while later problems are collected and
// reported together.
CheckResult checkTls(const DoctorInput& in, DoctorState& state) {
    const std::string name = "TLS";
    // Plain HTTP counts as working, so checkHeadNode still sends its request although this check
    // is skipped. With certificates the flag starts false and turns true only when no problem is
    // found.
    state.tlsWorks = !state.certificates;
    if (!state.certificates) return doctor::skipped(name, "plain HTTP: no TLS");
    if (!state.reachable) return doctor::skipped(name, "no connection");
    const std::string& host = state.resolved->origin.host.value;
    auto conn = connectAgain(in, state);
    if (!conn) return {name, CheckStatus::Failed, "TCP connection failed: " + conn.error().text(), "run the doctor again"};
    // Present the client certificate when it is usable, as a request would.
    auto identity = quarl::ClientIdentity::parse(state.clientPem, state.resolved->server.PemPath);
    // A client certificate that does not parse is passed as nullptr, so the handshake is still
    // tried without one. The identity stays in a local variable because the probe uses what get()
    // returns.
    auto facts = quarl::probeTls(std::move(conn->socket), host, state.caPem, identity ? identity->get() : nullptr,
                                 in.timeout);
    if (!facts) {
        // The first socket was moved into the probe, so asking for plain HTTP takes a new one. If
        // this connection fails or no HTTP answer comes, the general handshake failure below is
        // reported.
        auto again = connectAgain(in, state);
        if (again && quarl::answersPlainHttp(std::move(again->socket), host, in.timeout))
            return {name, CheckStatus::Failed,
                    fmt::format("a plain HTTP server answers on port {}, not TLS ({})", state.port, facts.error().text()),
                    "the head node serves HTTPS on another port (443 by default): fix the port, or remove the "
                    "certificate files to talk plain HTTP"};
        return {name, CheckStatus::Failed, "the handshake failed: " + facts.error().text(),
                "check that port " + std::to_string(state.port) + " is the head node's HTTPS port"};
    }
    std::string fact = fmt::format("{}, {}, in {} ms", facts->protocol, facts->cipher, facts->took.count());
    // Everything after this reads the server's certificate, so the check cannot go on without one.
    if (!facts->server) return {name, CheckStatus::Failed, fact + ": the server sent no certificate", ""};
    const auto& s = *facts->server;
    fact += fmt::format("; server {}, valid until {}", s.subject, doctor::dateAndDistance(s.notAfter, in.now));
    // Each problem is pushed with its own hint. A certificate from another CA that also names
    // another host yields two problems and two hints in one run.
    std::vector<std::string> problems, hints;
    // A completed handshake does not prove trust: the probe hands back a failed verification as a
    // fact, so the subject and expiry date can still be shown.
    if (facts->verifyProblem) {
        problems.push_back("it does not verify against the CA file: " + *facts->verifyProblem);
        hints.push_back("the CA file must be the one that signed the head node's certificate; fetch it with " +
                        doctor::getPemCommand(state));
    }
    // An empty list of issuers states no restriction, so there is nothing to compare the client
    // certificate with.
    if (identity && !facts->acceptedIssuers.empty()) {
        // The server named the issuers it accepts client certificates from: ours must be one of them.
        const auto client = quarl::inspectClientFile(state.clientPem);
        // One match is enough, whichever issuer in the client file it comes from. Names are
        // compared as exact text, and a file with no issuers never matches, which the message
        // below shows as "none".
        const bool accepted = std::ranges::any_of(client.issuers, [&](const std::string& issuer) {
            return std::ranges::find(facts->acceptedIssuers, issuer) != facts->acceptedIssuers.end();
        });
        if (!accepted) {
            problems.push_back("the server accepts client certificates issued by " +
                               doctor::joined(facts->acceptedIssuers) + ", and this one was issued by " +
                               (client.issuers.empty() ? std::string("none") : client.issuers.front()));
            hints.push_back("fetch a client certificate from this head node with " + doctor::getPemCommand(state));
        }
    }
    // Separate from the chain: a certificate signed by the right CA can still be made out for
    // another name.
    if (!facts->hostMatches) {
        problems.push_back("it is not made out for " + host);
        hints.push_back("reach the head node by a name its certificate names (" + s.subject + ")");
    }
    if (problems.empty()) {
        state.tlsWorks = true;
        return {name, CheckStatus::Ok, fact + "; verifies against the CA file and names " + host};
    }
    return {name, CheckStatus::Failed, fact + ": " + doctor::joined(problems), doctor::joined(hints)};
}

// Needs both flags from the checks before it. Failures are sorted from the most specific to the
// most general: no client, a certificate alert, no answer, a status that points to the
// certificate, then any other error status or redirect.
CheckResult checkHeadNode(const DoctorInput& in, DoctorState& state) {
    const std::string name = "head node";
    if (!state.reachable) return doctor::skipped(name, "no connection");
    if (!state.tlsWorks) return doctor::skipped(name, "no working TLS connection");
    // A copy, so that the timeout and the cleared Trace apply to this request only and
    // state.resolved keeps its own settings.
    quarl::Server server = state.resolved->server;
    server.RequestTimeoutMs = in.timeout.count();
    server.Trace = nullptr;
    const std::string what = std::string("GET ") + kCheapRead;
    auto client = quarl::getClient(server);
    if (!client)
        return {name, CheckStatus::Failed, what + ": " + client.error().text(),
                "the request cannot be made: fix what the checks above name"};
    const auto start = StepClock::now();
    // The body is discarded because only the status and the time taken are judged.
    auto answer = client->send({.method = "GET", .url = server.BaseURL + kCheapRead, .use = quarl::BodyUse::Discard});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(StepClock::now() - start).count();
    if (!answer) {
        const std::string text = quarl::prefixedSendError(answer.error()).text();
        if (state.certificates && certificateAlert(text))
            return {name, CheckStatus::Failed, fmt::format("{}: the server refused the client certificate ({})", what, text),
                    "the head node does not accept this client certificate: fetch the current pair with " +
                        doctor::getPemCommand(state)};
        return {name, CheckStatus::Failed, fmt::format("{}: {} after {} ms", what, text, took),
                "the head node's service does not answer requests: check it on the head node"};
    }
    const long status = answer->status;
    const std::string fact = fmt::format("{}: status {} in {} ms", what, status, took);
    // Must come before the general test below. With certificates a 403 leads to the hint about
    // fetching a new pair; over plain HTTP the same 403 falls through, since no certificate was
    // presented, and so does a 404 in either case.
    if (state.certificates && (status == 400 || status == 401 || status == 403))
        return {name, CheckStatus::Failed, fact + ": the front refused the client certificate",
                "the head node does not accept this client certificate: fetch the current pair with " +
                    doctor::getPemCommand(state)};
    // A redirect counts as a failure too: the read is expected to be answered directly.
    if (status >= 400 || quarl::isRedirect(status))
        return {name, CheckStatus::Failed, fact + ": the head node did not answer the read",
                "something other than the head node's service may answer on this address"};
    return {name, CheckStatus::Ok, fact};
}

}  // namespace vesk::cmd
