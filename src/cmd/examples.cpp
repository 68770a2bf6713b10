/*
 * Holds the example lines for the commands in one table and copies them onto a finished command
 * tree. attachExamples starts at the root with an empty key, and attach walks down through the
 * children, building each key from the words on the way. The tree has to be complete first, since
 * commands added afterwards are not visited.
 */
#include <map>
#include <string>

#include "cmd/groups.h"

namespace vesk::cmd {
namespace {

// Example lines for each command, by its words below the root.
const std::map<std::string, std::string>& exampleTable() {
    // A key leaves out the root's own word, so "vesk node add" is found under "node add" and the
    // root under "". Of two entries with the same key, the map keeps the first and silently drops
    // the other.
    static const std::map<std::string, std::string> table{
        {"", "vesk                      open the terminal UI\nvesk env get -y           list environments as YAML"},
        {"env", "vesk env get\nvesk env add -p examples/env.yaml"},
        {"env get", "vesk env get\nvesk env get -n prod -y"},
        {"env update", "vesk env update -p prod.yaml"},
        {"env add", "vesk env add -p examples/env.yaml"},
        {"env rm", "vesk env rm -n prod"},
        {"profile", "vesk profile get -n gpu -y\nvesk profile update -p gpu.yaml -f"},
        {"profile get", "vesk profile get\nvesk profile get -n gpu -y"},
        {"profile update", "vesk profile update -p gpu.yaml\nvesk profile update -p gpu.yaml --force"},
        {"profile rm", "vesk profile rm -n gpu"},
        {"profile add", "vesk profile add -p examples/profile.yaml"},
        {"image", "vesk image get -y\nvesk image add -n alma-9 -i ami-0123456789abcdef0"},
        {"image get", "vesk image get\nvesk image get -n rocky-9 -y"},
        {"image rm", "vesk image rm -n rocky-9"},
        {"image update", "vesk image update -n rocky-9 -m rocky-9.4\nvesk image update -n rocky-9 -d \"Rocky Linux 9\""},
        {"image add", "vesk image add -n alma-9 -i ami-0123456789abcdef0\nvesk image add -n alma-9 -i ami-0123456789abcdef0 -w=false"},
        {"node", "vesk node\nvesk node info -n node-1"},
        {"node info", "vesk node info -n node-1"},
        {"node add", "vesk node add -n node-9 -p cpu -r default -i rocky-9\nvesk node add -n node-9 -p cpu -r default -i rocky-9 -c 8 -m 8192"},
        {"node rm", "vesk node rm -n node-9"},
        {"veltro", "vesk veltro info -y\nvesk veltro download slurm"},
        {"veltro info", "vesk veltro info\nvesk veltro info -y"},
        {"veltro download", "vesk veltro download slurm\nvesk veltro download lsf"},
        {"veltro export", "vesk veltro export -k ~/.ssh/headnode\nvesk veltro export -k ~/.ssh/headnode -l"},
        {"cert", "vesk cert get-ca\nvesk cert generate -n alice"},
        {"cert generate", "vesk cert generate -n alice"},
        {"cert get-ca", "vesk cert get-ca"},
        {"get-pem", "vesk get-pem -k ~/.ssh/headnode\nsudo vesk get-pem -k ~/.ssh/headnode -s"},
        {"help", "vesk help node add"},
        {"completion", "source <(vesk completion bash)\nvesk completion fish > ~/.config/fish/completions/vesk.fish"},
    };
    return table;
}

void attach(Command& cmd, const std::string& words) {
    // A match replaces examples the command already carried; without one they stay. Comparing with
    // end() works because both calls return the same static map.
    if (auto it = exampleTable().find(words); it != exampleTable().end()) cmd.examples = it->second;
    // Below the root a key is the bare word, "node", and one level down "node add", so no key
    // starts with a space.
    for (auto& child : cmd.children) attach(child, words.empty() ? child.word : words + " " + child.word);
}

}  // namespace

void attachExamples(Command& root) { attach(root, ""); }

}  // namespace vesk::cmd
