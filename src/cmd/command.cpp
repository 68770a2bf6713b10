// What the command table declares once for every command: the switches the
// parser answers itself, and how a list of choices reads in a message.
#include "cmd/command.h"

#include <fmt/format.h>

namespace vesk::cmd {
namespace {

Option switchOption(std::string longName, char shortName, std::string help) {
    return Option{.longName = std::move(longName), .shortName = shortName, .kind = OptionKind::Bool,
                  .defaultValue = "false", .help = std::move(help)};
}

}  // namespace

std::vector<BuiltinOption> builtinOptions(const Tree& tree, const Command& cmd) {
    std::vector<BuiltinOption> options;
    options.push_back({Builtin::Help, switchOption("help", 'h', "help for " + cmd.word)});
    if (&cmd == &tree.root && !tree.version.empty())
        options.push_back({Builtin::Version, switchOption("version", 'v', "version for " + cmd.word)});
    return options;
}

std::string alternatives(const std::vector<std::string>& words, bool quoted) {
    std::string list;
    for (std::size_t k = 0; k < words.size(); ++k) {
        list += k == 0 ? "" : k + 1 == words.size() ? " or " : ", ";
        list += quoted ? fmt::format("\"{}\"", words[k]) : words[k];
    }
    return list;
}

}  // namespace vesk::cmd
