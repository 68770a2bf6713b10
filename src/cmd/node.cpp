#include <fmt/format.h>
#include <fmt/ostream.h>

#include <cstdint>
#include <ostream>

#include "cmd/groups.h"
#include "cmd/options.h"
#include "cmd/root.h"
#include "quarl/codec.h"
#include "quarl/nodes.h"
#include "quarl/records.h"

namespace vesk::cmd {
namespace {

std::string nodeInfoFlag;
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
std::string nodeNameRmFlag;

/// The most addresses a node may ask for; larger counts are lowered to it.
constexpr std::int64_t kMaxPrefixCount = 13;

// Prints node records as four-space indented JSON, written out piece by piece
// as it is made, or in the plain form when they cannot be written as JSON.
template <class T>
void printNodes(Invocation& inv, const T& value) {
    auto st = quarl::writeJsonTo(value, quarl::JsonStyle::FourSpaces,
                                 [&inv](std::string_view piece) { inv.out.write(piece.data(), std::ssize(piece)); });
    if (!st) {
        fmt::print(inv.out, "Failed to marshal node information: {}\n", st.error().text());
        inv.out << quarl::writePlain(value) << "\n";
        return;
    }
    inv.out << "\n";
}

int listNodes(Invocation& inv) {
    setBaseAddress(inv.out);
    auto nodes = quarl::GetNodes(server);
    if (!nodes) {
        fmt::print(inv.out, "Failed to get node information: {}\n", nodes.error().text());
        return 1;
    }
    printNodes(inv, *nodes);
    return 0;
}

int nodeInfo(Invocation& inv) {
    setBaseAddress(inv.out);
    auto info = quarl::GetDetailedNodeInfo(server, nodeInfoFlag);
    if (!info) {
        fmt::print(inv.out, "Failed to get detailed info for node {}: {}", nodeInfoFlag, info.error().text());
        return 1;
    }
    printNodes(inv, *info);
    return 0;
}

/// Checks the names `node add` needs, then lowers a minimum memory above the
/// maximum and a prefix count above the limit, printing a notice for each.
quarl::Status validateFlags(std::ostream& out) {
    if (nodeNameAddFlag.empty()) return quarl::fail("nodename cannot be empty");
    if (poolNameFlag.empty()) return quarl::fail("pool name cannot be empty");
    if (profileNameFlag.empty()) return quarl::fail("profile name cannot be empty");
    if (nodeImageNameFlag.empty()) return quarl::fail("image name cannot be empty");
    if (memoryMaxFlag < memoryMinFlag) {
        fmt::print(out, "Minimum memory cannot be greater than max memory, setting to {}\n", memoryMaxFlag);
        memoryMinFlag = memoryMaxFlag;
    }
    if (prefixCountFlag > kMaxPrefixCount) {
        fmt::print(out, "Prefix count cannot be greater than {}, setting to {}\n", kMaxPrefixCount, kMaxPrefixCount);
        prefixCountFlag = kMaxPrefixCount;
    }
    return {};
}

quarl::NewVM newVmFromFlags() {
    return quarl::NewVM{.NodeName = nodeNameAddFlag,
                        .PoolName = poolNameFlag,
                        .ProfileName = profileNameFlag,
                        .VM = {.CPUs = cpuFlag,
                               .EnableWO = false,
                               .ImageName = nodeImageNameFlag,
                               .MaxMemory = memoryMaxFlag,
                               .MinMemory = memoryMinFlag,
                               .PrefixCount = prefixCountFlag,
                               .UserData = userDataFlag,
                               .VolumeSize = volumeSizeFlag}};
}

int addNode(Invocation& inv) {
    setBaseAddress(inv.out);
    if (auto st = validateFlags(inv.out); !st) {
        fmt::print(inv.out, "Invalid arguments: {}\n", st.error().text());
        return 1;
    }
    if (auto st = quarl::NewNode(server, newVmFromFlags()); !st) {
        fmt::print(inv.out, "Failed to start new VM: {}\n", st.error().text());
        return 1;
    }
    inv.out << "Call to Quarl for new node successful!\n";
    return 0;
}

int rmNode(Invocation& inv) {
    setBaseAddress(inv.out);
    if (nodeNameRmFlag.empty()) {
        inv.out << "nodename cannot be empty\n";
        return 1;
    }
    if (auto st = quarl::RemoveNode(server, nodeNameRmFlag); !st) {
        fmt::print(inv.out, "Failed to remove node: {}\n", st.error().text());
        return 1;
    }
    fmt::print(inv.out, "Removed node {} successfully!\n", nodeNameRmFlag);
    return 0;
}

}  // namespace

Command nodeCommand() {
    Command nodeInfoCmd{
        .word = "info",
        .short_help = "Get detailed node information",
        .long_help = "Info (vesk node info) gets detailed node information including\n"
                     "node name, pool name, launch time, controller information,\n"
                     "and VM information.",
        .options = listOf(
            required(textOption("name", 'n', &nodeInfoFlag, "Name of node to retrieve detailed info on"))),
        .pre_run = requireText(nodeInfoFlag, "Must specify node name to retrieve detailed info.\n"),
        .action = nodeInfo,
    };
    Command nodeAddCmd{
        .word = "add",
        .short_help = "Add a new node to the Quarl cluster",
        .options = listOf(textOption("name", 'n', &nodeNameAddFlag, "Node name of nested VM"),
                          textOption("pool", 'p', &poolNameFlag, "Pool to use"),
                          textOption("profile", 'r', &profileNameFlag, "Profile to use"),
                          intOption("cpu", 'c', &cpuFlag, 4, "Number of CPUs for nested VM"),
                          textOption("image", 'i', &nodeImageNameFlag, "Image for nested VM"),
                          intOption("maxmem", 'm', &memoryMaxFlag, 4096, "Max Memory in MB"),
                          intOption("minmem", 0, &memoryMinFlag, 1024, "Min Memory in MB"),
                          intOption("prefix", 'x', &prefixCountFlag, 0, "Prefix count"),
                          textOption("userdata", 'u', &userDataFlag, "Base64 encoded userdata"),
                          intOption("volume", 'v', &volumeSizeFlag, 0, "Volume size")),
        .action = addNode,
    };
    Command nodeRmCmd{
        .word = "rm",
        .short_help = "Remove a node from the Quarl cluster",
        .options = listOf(required(textOption("name", 'n', &nodeNameRmFlag, "Name of the node to remove"))),
        .pre_run = requireText(nodeNameRmFlag, "Must specify node name to remove.\n"),
        .action = rmNode,
    };
    return Command{
        .word = "node",
        .short_help = "List all nodes in the Quarl cluster",
        .long_help = "Node (vesk node) will list all of the nodes in the\n"
                     "Quarl cluster. Displays the node name, pool name, and launch time.\n"
                     "The node name can be used to retrieve detailed info for the specified\n"
                     "node including: node ID, current state, memory, cpu, and private\n"
                     "IP address.",
        .action = listNodes,
        .children = listOf(std::move(nodeInfoCmd), std::move(nodeAddCmd), std::move(nodeRmCmd)),
    };
}

}  // namespace vesk::cmd
