#pragma once
// The checks of `vesk doctor`, in the order they run, and what each hands
// on to the ones after it. Each check reads files and asks the network but
// writes nothing and never asks the user anything.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmd/context_settings.h"
#include "cmd/doctor_report.h"
#include "cmd/run_context.h"
#include "quarl/net_probe.h"

namespace quarl {
class ClientIdentity;
}

namespace vesk::cmd {

struct DoctorInput {
    const Account& account;
    GlobalOptions global;
    std::string sshKey;  ///< -k; empty: the SSH check is skipped
    std::chrono::milliseconds timeout{5000};  ///< each network step
    std::int64_t now = 0;                     ///< seconds since the epoch
    const Process& process;                   ///< the environment the checks see
};

/// What the checks found that later checks build on.
struct DoctorState {
    std::optional<ResolvedServer> resolved;  ///< the server the next command would talk to
    std::string filesError;                  ///< why the next command would refuse the certificate files
    int port = 0;                            ///< 0: the address is unusable
    bool certificates = false;               ///< mutual TLS (both files in use)
    bool filesReadable = false;
    std::string clientPem, caPem;
    std::vector<quarl::HostAddress> addresses;
    bool reachable = false;   ///< a TCP connection opened
    bool tlsWorks = false;    ///< the handshake succeeded (or there is no TLS)
};

// The checks, one function each; each fills `state` for those after it.
CheckResult checkAddress(const DoctorInput& in, DoctorState& state);
CheckResult checkCertificateFiles(const DoctorInput& in, DoctorState& state);
CheckResult checkClientCertificate(const DoctorInput& in, DoctorState& state);
CheckResult checkCaFile(const DoctorInput& in, DoctorState& state);
CheckResult checkNetwork(const DoctorInput& in, DoctorState& state);
CheckResult checkTls(const DoctorInput& in, DoctorState& state);
CheckResult checkHeadNode(const DoctorInput& in, DoctorState& state);
CheckResult checkSshCopies(const DoctorInput& in, DoctorState& state);

/// Runs every check in order, handing each result to `report` as soon as it is known.
std::vector<CheckResult> runChecks(const DoctorInput& in, const std::function<void(const CheckResult&)>& report);

/// Facts shared by the checks' wording.
namespace doctor {

/// "2027-03-01 (in 72 days)", "2026-12-01 (19 days ago)".
std::string dateAndDistance(std::int64_t when, std::int64_t now);

/// A result that names what the next command would also need; `hint` may be empty.
CheckResult skipped(std::string name, std::string why, std::string hint = "");

/// Joins the non-empty texts with "; ".
std::string joined(const std::vector<std::string>& parts);

/// The command that fetches the certificate files for this run's context.
std::string getPemCommand(const DoctorState& state);

}  // namespace doctor

}  // namespace vesk::cmd
