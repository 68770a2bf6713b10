/*
 * Builds the veltro command group and its three actions, which report on the head node, download a
 * tarball from it, or have it export its data. Each action uses the server already held in the run
 * context and returns 1 on failure. Export is the longest path: it starts a job on the head node,
 * waits for it, then copies the result over with scp, and a failure at one step skips the rest.
 */
#include <fmt/format.h>
#include <fmt/ostream.h>


#include <ctime>
#include <ostream>

#include "cmd/groups.h"
#include "cmd/output_options.h"
#include "cmd/progress.h"
#include "cmd/root.h"
#include "cmd/scp.h"
#include "cmd/time_stamp.h"
#include "quarl/codec.h"
#include "quarl/jobs.h"
#include "quarl/visible.h"
#include "quarl/records.h"
#include "quarl/render.h"
#include "quarl/resources.h"

namespace vesk::cmd {
namespace {

// output and jq are not spelled out in veltroCommand: withOutputOptions adds their options beside
// -y.
struct InfoOptions {
    bool infoYamlFlag = false;
    std::string output;
    std::string jq;
};
struct ExportOptions {
    bool includeLogsFlag = false;
    std::string keyPathFlag;
};

int veltroInfo(RunContext& ctx, const InfoOptions& o) {
    // Settled before the request, so a refused choice of output costs no call to the head node.
    auto choice = chooseOutput(ctx, {.format = o.output, .jq = o.jq, .yaml = o.infoYamlFlag});
    if (!choice) return 1;
    auto body = quarl::GetResource(ctx.server, "veltro", "info");
    if (!body) {
        fmt::print(ctx.out, "Failed to get Quarl head node info: {}\n", body.error().text());
        return 1;
    }
    quarl::HeadNodeInfo info;
    if (auto st = quarl::readJsonExact(*body, info); !st) {
        fmt::print(ctx.out, "Failed to unmarshal head node json data: {}\n", st.error().text());
        return 1;
    }
    return printChosen(ctx, info, *choice, [&](bool yaml) { ctx.out << quarl::String(info, yaml) << "\n"; });
    return 0;
}

// Fetches the tarball, drawing the progress line while it comes when the
// process's own standard error is a terminal. The line is gone before the
// command prints its outcome.
quarl::Status fetchTarball(RunContext& ctx, const std::string& name) {
    if (!stderrTakesProgress(ctx.process)) return quarl::Download(ctx.server, name);
    ctx.out.flush();  // what was printed so far shows above the line
    // A local that outlives the Download call, so the reference held by the callback stays valid,
    // and that is gone before veltroDownload prints.
    ProgressLine line(ctx.err);
    return quarl::Download(ctx.server, name, [&line](std::uint64_t received, std::optional<std::uint64_t> total) {
        line.update(received, total);
    });
}

int veltroDownload(RunContext& ctx, const NoOptions&) {
    // Present because dispatch lets through exactly one word, lsf or slurm.
    const std::string& name = ctx.args[0];
    if (auto st = fetchTarball(ctx, name); !st) {
        fmt::print(ctx.out, "Failed to download {}: {}\n", name, st.error().text());
        return 1;
    }
    fmt::print(ctx.out, "Successfully downloaded {}.tgz to current working directory\n", name);
    return 0;
}

int veltroExport(RunContext& ctx, const ExportOptions& o) {
    // One name serves both ends. At 14:04:05 on 1 May 2024, one hour ahead of UTC, remotePath is
    // /tmp/export_2024-05-01T14:04:05+01:00.tgz, and scp to "." keeps the last part, which the
    // closing message names.
    const std::string name = "export_" + rfc3339Seconds(std::time(nullptr)) + ".tgz";
    const std::string remotePath = "/tmp/" + name;
    auto body = quarl::writeJson(quarl::veltroExportData{remotePath, o.includeLogsFlag}, quarl::JsonStyle::Compact);
    if (!body) {
        fmt::print(ctx.out, "Failed to marshal request data: {}\n", body.error().text());
        return 1;
    }
    auto jobID = quarl::AddResourceWithTaskID(ctx.server, "veltro/export", *body);
    if (!jobID) {
        fmt::print(ctx.out, "Failed to request export of Quarl data: {}\n", jobID.error().text());
        return 1;
    }
    fmt::print(ctx.out, "waiting for job id {} to finish\n", quarl::visible(*jobID));
    // The request gave back only a job id, so the copy has to wait until the job has ended; a
    // failed job stops here, before scp is started.
    if (auto st = quarl::WaitForTaskID(ctx.server, *jobID, ctx.out); !st) {
        fmt::print(ctx.out, "Failed to gather Quarl data: {}\n", st.error().text());
        return 1;
    }
    // scp asks its questions on the terminal itself: what was printed so far comes first.
    ctx.out.flush();
    // No shell is involved: each argument reaches scp as one word, so spaces in the key path need
    // no quoting.
    auto copy = runScp({"-i", o.keyPathFlag, "rocky@" + ctx.server.Address + ":" + remotePath, "."});
    if (!copy.ok) {
        // copy.output holds what scp said, already escaped by runProgram, and is empty when scp
        // could not be started. The export itself is finished by now, so the message gives its
        // remote path for fetching it by hand.
        fmt::print(ctx.out, "Failed to copy exported data: {}. Data on the Quarl head node at {}\n", copy.output,
                   remotePath);
        return 1;
    }
    fmt::print(ctx.out, "Exported data {} downloaded to current working directory\n", name);
    return 0;
}

}  // namespace

Command veltroCommand() {
    Command infoCmd = command(Spec<InfoOptions>{
        .word = "info",
        .shortHelp = "Get information about the Quarl head node",
        .examples = "vesk veltro info\nvesk veltro info -y",
        .options = withOutputOptions<InfoOptions>(
            {flag("yaml", 'y', &InfoOptions::infoYamlFlag, "Get Quarl info as yaml")}),
        .action = veltroInfo,
    });
    Command downloadCmd = command(Spec<NoOptions>{
        .word = "download",
        .shortHelp = "Download either the slurm or lsf tarballs from the Quarl head node",
        .examples = "vesk veltro download slurm\nvesk veltro download lsf",
        // Dispatch refuses anything but exactly one of these, with the text
        // the words make: Must specify either "lsf" or "slurm".
        .argWords = {"lsf", "slurm"},
        .action = veltroDownload,
    });
    // The key check is a preRun step, so a missing key ends the command before veltroExport starts
    // a job.
    Command exportCmd = command(Spec<ExportOptions>{
        .word = "export",
        .shortHelp = "Export head node data, optionally export the logs",
        .examples = "vesk veltro export -k ~/.ssh/headnode\nvesk veltro export -k ~/.ssh/headnode -l",
        .options = {flag("logs", 'l', &ExportOptions::includeLogsFlag, "Include the logs in exported data"),
                    text("key", 'k', &ExportOptions::keyPathFlag, "Path to the private ssh key for the Quarl head node")
                        .required()
                        .completes(ValueHint::File)},
        .preRun = requireText(&ExportOptions::keyPathFlag, "Must specify key path flag.\n"),
        .action = veltroExport,
    });
    return group("veltro", "Interface to the veltro endpoint of the Quarl head node", "",
                 "vesk veltro info -y\nvesk veltro download slurm",
                 listOf(std::move(exportCmd), std::move(infoCmd), std::move(downloadCmd)));
}

}  // namespace vesk::cmd
