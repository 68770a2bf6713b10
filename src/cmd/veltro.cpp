#include <fmt/format.h>
#include <fmt/ostream.h>

#include <unistd.h>

#include <ctime>
#include <iostream>
#include <ostream>

#include "cmd/groups.h"
#include "cmd/options.h"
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

bool infoYamlFlag = false;
bool includeLogsFlag = false;
std::string keyPathFlag;

int veltroInfo(Invocation& inv) {
    setBaseAddress(inv.out);
    auto body = quarl::GetResource(server, "veltro", "info");
    if (!body) {
        fmt::print(inv.out, "Failed to get Quarl head node info: {}\n", body.error().text());
        return 1;
    }
    quarl::HeadNodeInfo info;
    if (auto st = quarl::readJsonExact(*body, info); !st) {
        fmt::print(inv.out, "Failed to unmarshal head node json data: {}\n", st.error().text());
        return 1;
    }
    inv.out << quarl::String(info, infoYamlFlag) << "\n";
    return 0;
}

bool checkTarballName(Invocation& inv) {
    if (inv.args.size() == 1 && (inv.args[0] == "lsf" || inv.args[0] == "slurm")) return true;
    inv.out << "Must specify either \"lsf\" or \"slurm\"\n" << std::flush;
    return false;
}

// Fetches the tarball, drawing the progress line while it comes when the
// process's own standard error is a terminal. The line is gone before the
// command prints its outcome.
quarl::Status fetchTarball(Invocation& inv, const std::string& name) {
    if (&inv.err != &std::cerr || !stderrTakesProgress()) return quarl::Download(server, name);
    inv.out.flush();  // what was printed so far shows above the line
    ProgressLine line(STDERR_FILENO);
    return quarl::Download(server, name, [&line](std::uint64_t received, std::optional<std::uint64_t> total) {
        line.update(received, total);
    });
}

int veltroDownload(Invocation& inv) {
    setBaseAddress(inv.out);
    const std::string& name = inv.args[0];
    if (auto st = fetchTarball(inv, name); !st) {
        fmt::print(inv.out, "Failed to download {}: {}\n", name, st.error().text());
        return 1;
    }
    fmt::print(inv.out, "Successfully downloaded {}.tgz to current working directory\n", name);
    return 0;
}

int veltroExport(Invocation& inv) {
    setBaseAddress(inv.out);
    const std::string name = "export_" + rfc3339Seconds(std::time(nullptr)) + ".tgz";
    const std::string remotePath = "/tmp/" + name;
    auto body = quarl::writeJson(quarl::veltroExportData{remotePath, includeLogsFlag}, quarl::JsonStyle::Compact);
    if (!body) {
        fmt::print(inv.out, "Failed to marshal request data: {}\n", body.error().text());
        return 1;
    }
    auto jobID = quarl::AddResourceWithTaskID(server, "veltro/export", *body);
    if (!jobID) {
        fmt::print(inv.out, "Failed to request export of Quarl data: {}\n", jobID.error().text());
        return 1;
    }
    fmt::print(inv.out, "waiting for job id {} to finish\n", quarl::visible(*jobID));
    if (auto st = quarl::WaitForTaskID(server, *jobID, inv.out); !st) {
        fmt::print(inv.out, "Failed to gather Quarl data: {}\n", st.error().text());
        return 1;
    }
    auto copy = runScp({"-i", keyPathFlag, "rocky@" + server.Address + ":" + remotePath, "."});
    if (!copy.ok) {
        fmt::print(inv.out, "Failed to copy exported data: {}. Data on the Quarl head node at {}\n", copy.output,
                   remotePath);
        return 1;
    }
    fmt::print(inv.out, "Exported data {} downloaded to current working directory\n", name);
    return 0;
}

}  // namespace

Command veltroCommand() {
    Command infoCmd{
        .word = "info",
        .short_help = "Get information about the Quarl head node",
        .options = listOf(boolOption("yaml", 'y', &infoYamlFlag, false, "Get Quarl info as yaml")),
        .action = veltroInfo,
    };
    Command downloadCmd{
        .word = "download",
        .short_help = "Download either the slurm or lsf tarballs from the Quarl head node",
        .pre_run = checkTarballName,
        .action = veltroDownload,
    };
    Command exportCmd{
        .word = "export",
        .short_help = "Export head node data, optionally export the logs",
        .options = listOf(boolOption("logs", 'l', &includeLogsFlag, false, "Include the logs in exported data"),
                          required(textOption("key", 'k', &keyPathFlag,
                                              "Path to the private ssh key for the Quarl head node"))),
        .pre_run = requireText(keyPathFlag, "Must specify key path flag.\n"),
        .action = veltroExport,
    };
    return Command{
        .word = "veltro",
        .short_help = "Interface to the veltro endpoint of the Quarl head node",
        .children = listOf(std::move(exportCmd), std::move(infoCmd), std::move(downloadCmd)),
    };
}

}  // namespace vesk::cmd
