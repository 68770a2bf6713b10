// `vesk doctor`: why vesk cannot reach the head node, and what to do.
#include <chrono>
#include <ostream>

#include "cmd/doctor_checks.h"
#include "cmd/groups.h"
#include "cmd/output.h"
#include "cmd/root.h"

namespace vesk::cmd {
namespace {

/// Each network step's bound when --request-timeout names none.
constexpr long kDefaultStepMs = 5000;

struct DoctorOptions {
    std::string sshKey;
    std::string output;
};

// The comparison is exact, so "JSON" is refused, and so is an empty value. An empty `output` in
// runDoctor therefore means that the option was not given.
std::optional<std::string> checkDoctorFormat(const std::string& format) {
    if (format == "json" || format == "yaml") return std::nullopt;
    return "expected json or yaml";
}

int runDoctor(RunContext& ctx, const DoctorOptions& o) {
    // Text that does not parse and a duration of 0 both end at kDefaultStepMs, so 0 does not mean
    // waiting without limit; "2s" gives each step 2000 ms.
    const long step = parseDurationMs(ctx.global.requestTimeout).value_or(0);
    // The account and process are held by reference, so `in` must not outlive `ctx`. The clock is
    // read once, which makes every check judge dates against the same moment.
    DoctorInput in{.account = ctx.account,
                   .global = ctx.global,
                   .sshKey = o.sshKey,
                   .timeout = std::chrono::milliseconds(step > 0 ? step : kDefaultStepMs),
                   .now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count(),
                   .process = ctx.process};
    const bool records = !o.output.empty();
    // Without -o each line is printed as its check ends, before the next one starts. With -o the
    // callback stays silent and the records are printed together after the last check.
    auto checks = runChecks(in, [&](const CheckResult& c) {
        if (!records) printCheckLine(ctx.out, c, ctx.process.colour);
    });
    if (records) printCheckRecords(ctx.out, ctx.err, stdoutTerminal(ctx.process), checks, o.output == "yaml");
    ctx.out.flush();
    return doctorStatus(checks);
}

}  // namespace

// needsServer is false because dispatch would otherwise resolve the server first and stop with
// status 1 when that fails, which is the very case to be explained here. checkAddress does the
// resolving instead and turns a failure into a result.
Command doctorCommand() {
    return command(Spec<DoctorOptions>{
        .word = "doctor",
        .shortHelp = "Check the address, certificates, network, TLS and SSH set-up, and say what to fix",
        .longHelp = "vesk doctor checks, in order, what the next command needs to reach the head node:\n"
                     "the address and where it came from, the certificate files, the client certificate\n"
                     "and its key, the CA file, the host name and a TCP connection, the TLS handshake,\n"
                     "one cheap read (GET /v1/veltro/info) and, with -k, what copies over SSH need.\n"
                     "Each check prints one line (ok, warning, failed or skipped) with what it found,\n"
                     "and a hint on a warning or failure. Every network step gives up after 5s\n"
                     "(--request-timeout sets it). It writes nothing and asks nothing.\n"
                     "The exit status is 1 when a check failed, else 0.",
        .examples = "vesk doctor\nvesk doctor -k ~/.ssh/headnode\nvesk doctor -o json --context prod",
        .options = {text("key", 'k', &DoctorOptions::sshKey, "Also check copies over SSH with this private key")
                        .completes(ValueHint::File),
                    text("output", 'o', &DoctorOptions::output, "Print the checks as records: json or yaml")
                        .checked(checkDoctorFormat)
                        .offers(std::vector<std::string>{"json", "yaml"})},
        .needsServer = false,
        .action = runDoctor,
    });
}

}  // namespace vesk::cmd
