/*
 * Builds the node command with its info, add and rm subcommands, and holds the actions that call
 * Quarl and print the outcome. nodeCommand ties each action to an options struct through member
 * pointers, so an action finds its flags in the struct it is handed. Actions write results and
 * failures alike to ctx.out and return 0 or 1 as the status. Adding a node takes an extra step:
 * the flags are copied, corrected by validateFlags and only then turned into a request by
 * newVmFromFlags.
 */
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <cstdint>
#include <ostream>

#include "cmd/groups.h"
#include "cmd/root.h"
#include "quarl/codec.h"
#include "quarl/nodes.h"
#include "quarl/records.h"

namespace vesk::cmd {
namespace {

struct InfoOptions {
    std::string nodeInfoFlag;
};
// The initial values are what a request carries when nothing overwrites them. They keep the
// minimum memory (1024) below the maximum (4096), but a maximum given alone can fall below that
// minimum, which validateFlags then lowers.
struct AddOptions {
    std::string nodeNameAddFlag;
    std::string poolNameFlag;
    std::string profileNameFlag;
    std::int64_t cpuFlag = 4;
    std::string nodeImageNameFlag;
    std::int64_t memoryMaxFlag = 4096;
    std::int64_t memoryMinFlag = 1024;
    std::int64_t prefixCountFlag = 0;
    std::string userDataFlag;
    std::int64_t volumeSizeFlag = 0;
};
struct RmOptions {
    std::string nodeNameRmFlag;
};

/// The most addresses a node may ask for; larger counts are lowered to it.
constexpr std::int64_t kMaxPrefixCount = 13;

// Prints node records as four-space indented JSON, written out piece by piece
// as it is made, or in the plain form when they cannot be written as JSON.
template <class T>
void printNodes(std::ostream& out, const T& value) {
    // Each piece goes straight to `out`, so the whole text is not gathered here first. The closing
    // line end is added below, once the last piece has been written.
    auto st = quarl::writeJsonTo(value, quarl::JsonStyle::FourSpaces,
                                 [&out](std::string_view piece) { out.write(piece.data(), std::ssize(piece)); });
    // A record that cannot be written as JSON does not fail the command: this function reports
    // nothing back, and its callers return 0 after the plain form too.
    if (!st) {
        fmt::print(out, "Failed to marshal node information: {}\n", st.error().text());
        out << quarl::writePlain(value) << "\n";
        return;
    }
    out << "\n";
}

// The list is printed only after the request has succeeded; a failed one prints its reason and
// ends with status 1.
int listNodes(RunContext& ctx, const NoOptions&) {
    auto nodes = quarl::GetNodes(ctx.server);
    if (!nodes) {
        fmt::print(ctx.out, "Failed to get node information: {}\n", nodes.error().text());
        return 1;
    }
    printNodes(ctx.out, *nodes);
    return 0;
}

// The name is passed on as given. The check for an empty one is the preRun step set up in
// nodeCommand, not part of this action.
int nodeInfo(RunContext& ctx, const InfoOptions& o) {
    auto info = quarl::GetDetailedNodeInfo(ctx.server, o.nodeInfoFlag);
    if (!info) {
        fmt::print(ctx.out, "Failed to get detailed info for node {}: {}", o.nodeInfoFlag, info.error().text());
        return 1;
    }
    printNodes(ctx.out, *info);
    return 0;
}

/// Checks the names `node add` needs, then lowers a minimum memory above the
/// maximum and a prefix count above the limit, printing a notice for each.
quarl::Status validateFlags(AddOptions& o, std::ostream& out) {
    // The first empty name ends the check, so one problem is reported at a time, and no notice
    // about memory or prefixes is printed for arguments that are refused.
    if (o.nodeNameAddFlag.empty()) return quarl::fail("nodename cannot be empty");
    if (o.poolNameFlag.empty()) return quarl::fail("pool name cannot be empty");
    if (o.profileNameFlag.empty()) return quarl::fail("profile name cannot be empty");
    if (o.nodeImageNameFlag.empty()) return quarl::fail("image name cannot be empty");
    // The maximum wins. With a maximum of 512 and the initial minimum of 1024, the minimum becomes
    // 512 and the command goes on; equal values are left alone.
    if (o.memoryMaxFlag < o.memoryMinFlag) {
        fmt::print(out, "Minimum memory cannot be greater than max memory, setting to {}\n", o.memoryMaxFlag);
        o.memoryMinFlag = o.memoryMaxFlag;
    }
    // A count of 20 is lowered to 13 with a notice, while 13 itself passes unchanged.
    if (o.prefixCountFlag > kMaxPrefixCount) {
        fmt::print(out, "Prefix count cannot be greater than {}, setting to {}\n", kMaxPrefixCount, kMaxPrefixCount);
        o.prefixCountFlag = kMaxPrefixCount;
    }
    return {};
}

// Copies the flags without checking them, so it must be given options that validateFlags has
// already corrected. No option sets EnableWO; it is false in every request built here. The user
// data is passed on as typed, with no decoding or check of its encoding. The initializers must
// stay in the order in which the structs declare their members, or the code does not compile.
quarl::NewVM newVmFromFlags(const AddOptions& o) {
    return quarl::NewVM{.NodeName = o.nodeNameAddFlag,
                        .PoolName = o.poolNameFlag,
                        .ProfileName = o.profileNameFlag,
                        .VM = {.CPUs = o.cpuFlag,
                               .EnableWO = false,
                               .ImageName = o.nodeImageNameFlag,
                               .MaxMemory = o.memoryMaxFlag,
                               .MinMemory = o.memoryMinFlag,
                               .PrefixCount = o.prefixCountFlag,
                               .UserData = o.userDataFlag,
                               .VolumeSize = o.volumeSizeFlag}};
}

int addNode(RunContext& ctx, const AddOptions& given) {
    // The action receives its options as const, and validateFlags lowers values in place, so it
    // needs a copy of its own.
    AddOptions o = given;
    if (auto st = validateFlags(o, ctx.out); !st) {
        fmt::print(ctx.out, "Invalid arguments: {}\n", st.error().text());
        return 1;
    }
    // The request is built from the corrected copy; using `given` here would send the values from
    // before the notices.
    if (auto st = quarl::NewNode(ctx.server, newVmFromFlags(o)); !st) {
        fmt::print(ctx.out, "Failed to start new VM: {}\n", st.error().text());
        return 1;
    }
    ctx.out << "Call to Quarl for new node successful!\n";
    return 0;
}

int rmNode(RunContext& ctx, const RmOptions& o) {
    // Repeats the test made by the command's preRun step, so this action does not depend on that
    // step to keep an empty name away from RemoveNode.
    if (o.nodeNameRmFlag.empty()) {
        ctx.out << "nodename cannot be empty\n";
        return 1;
    }
    if (auto st = quarl::RemoveNode(ctx.server, o.nodeNameRmFlag); !st) {
        fmt::print(ctx.out, "Failed to remove node: {}\n", st.error().text());
        return 1;
    }
    fmt::print(ctx.out, "Removed node {} successfully!\n", o.nodeNameRmFlag);
    return 0;
}

}  // namespace

// Assembles the subcommands first, because they are moved into the parent at the end. The member
// pointers passed to text and integer decide which field of the options struct an option fills.
Command nodeCommand() {
    Command nodeInfoCmd = command(Spec<InfoOptions>{
        .word = "info",
        .shortHelp = "Get detailed node information",
        .longHelp = "Info (vesk node info) gets detailed node information including\n"
                     "node name, pool name, launch time, controller information,\n"
                     "and VM information.",
        .examples = "vesk node info -n node-1",
        .options = {text("name", 'n', &InfoOptions::nodeInfoFlag, "Name of node to retrieve detailed info on")
                        .required()
                        .completes(ValueHint::NodeNames)},
        .preRun = requireText(&InfoOptions::nodeInfoFlag, "Must specify node name to retrieve detailed info.\n"),
        .action = nodeInfo,
    });
    // None of these options is marked required and there is no preRun step. A missing node, pool,
    // profile or image name is reported by validateFlags, as in "Invalid arguments: pool name
    // cannot be empty". The 0 given for minmem means that it has no one-letter form.
    Command nodeAddCmd = command(Spec<AddOptions>{
        .word = "add",
        .shortHelp = "Add a new node to the Quarl cluster",
        .examples = "vesk node add -n node-9 -p cpu -r default -i rocky-9\n"
                    "vesk node add -n node-9 -p cpu -r default -i rocky-9 -c 8 -m 8192",
        .options = {text("name", 'n', &AddOptions::nodeNameAddFlag, "Node name of nested VM"),
                    text("pool", 'p', &AddOptions::poolNameFlag, "Pool to use"),
                    text("profile", 'r', &AddOptions::profileNameFlag, "Profile to use").completes(ValueHint::ProfileNames),
                    integer("cpu", 'c', &AddOptions::cpuFlag, "Number of CPUs for nested VM"),
                    text("image", 'i', &AddOptions::nodeImageNameFlag, "Image for nested VM").completes(ValueHint::ImageNames),
                    integer("maxmem", 'm', &AddOptions::memoryMaxFlag, "Max Memory in MB"),
                    integer("minmem", 0, &AddOptions::memoryMinFlag, "Min Memory in MB"),
                    integer("prefix", 'x', &AddOptions::prefixCountFlag, "Prefix count"),
                    text("userdata", 'u', &AddOptions::userDataFlag, "Base64 encoded userdata"),
                    integer("volume", 'v', &AddOptions::volumeSizeFlag, "Volume size")},
        .action = addNode,
    });
    Command nodeRmCmd = command(Spec<RmOptions>{
        .word = "rm",
        .shortHelp = "Remove a node from the Quarl cluster",
        .examples = "vesk node rm -n node-9",
        .options = {text("name", 'n', &RmOptions::nodeNameRmFlag, "Name of the node to remove")
                        .required()
                        .completes(ValueHint::NodeNames)},
        .preRun = requireText(&RmOptions::nodeNameRmFlag, "Must specify node name to remove.\n"),
        .action = rmNode,
    });
    // This command has both an action and children: `vesk node` alone lists the nodes, and a
    // further word picks a subcommand. The three locals are moved from here and must not be used
    // afterwards.
    return command(Spec<NoOptions>{
        .word = "node",
        .shortHelp = "List all nodes in the Quarl cluster",
        .longHelp = "Node (vesk node) will list all of the nodes in the\n"
                     "Quarl cluster. Displays the node name, pool name, and launch time.\n"
                     "The node name can be used to retrieve detailed info for the specified\n"
                     "node including: node ID, current state, memory, cpu, and private\n"
                     "IP address.",
        .examples = "vesk node\nvesk node info -n node-1",
        .action = listNodes,
        .children = listOf(std::move(nodeInfoCmd), std::move(nodeAddCmd), std::move(nodeRmCmd)),
    });
}

}  // namespace vesk::cmd
