/*
 * Builds the usage and help texts from the command tree and provides the help command that prints
 * them. helpText puts the description in front of what usageText returns, and both work on the
 * last command of a path that runs down from the root. Options pass through the same helpers in
 * both flag sections, so names, defaults and columns are laid out alike.
 */
#include "cmd/help.h"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>

#include "cmd/groups.h"

namespace vesk::cmd {
namespace {

std::string commandLine(const CommandPath& path) {
    std::string line;
    for (const Command* c : path) line += (line.empty() ? "" : " ") + c->word;
    return line;
}

std::string optionNames(const Option& o) {
    // Four spaces stand where "-n, " would be, so long names line up whether or not an option has
    // a short one.
    std::string names = o.shortName ? fmt::format("-{}, --{}", o.shortName, o.longName)
                                     : fmt::format("    --{}", o.longName);
    if (o.kind == OptionKind::Text) names += " string";
    if (o.kind == OptionKind::Int) names += " int";
    return names;
}

std::string optionHelp(const Option& o) {
    std::string help = o.help;
    // Defaults that tell the reader nothing are left out: empty text, 0 and false.
    if (o.kind == OptionKind::Text && !o.defaultValue.empty()) help += fmt::format(" (default \"{}\")", o.defaultValue);
    if (o.kind == OptionKind::Int && o.defaultValue != "0") help += fmt::format(" (default {})", o.defaultValue);
    if (o.kind == OptionKind::Bool && o.defaultValue == "true") help += " (default true)";
    return help;
}

void appendOptions(std::string& out, const char* heading, const std::vector<Option>& options) {
    if (options.empty()) return;
    size_t width = 0;
    // A first pass finds the widest name, so that the help texts of a section all start in the
    // same column.
    for (const auto& o : options) width = std::max(width, optionNames(o).size());
    out += fmt::format("\n{}:\n", heading);
    for (const auto& o : options) out += fmt::format("  {:<{}}   {}\n", optionNames(o), width, optionHelp(o));
}

}  // namespace

// `path` must not be empty; a path of one entry is taken to be the root.
std::string usageText(const Tree& tree, const CommandPath& path) {
    const Command& cmd = *path.back();
    const bool isRoot = path.size() == 1;
    const std::string line = commandLine(path);
    std::string out = "Usage:\n";
    if (cmd.hasAction()) out += fmt::format("  {} [flags]\n", line);
    if (!cmd.children.empty()) out += fmt::format("  {} [command]\n", line);

    if (!cmd.children.empty()) {
        size_t width = 11;
        for (const auto& c : cmd.children)
            if (!c.hidden) width = std::max(width, c.word.size());
        out += "\nAvailable Commands:\n";
        for (const auto& c : cmd.children)
            if (!c.hidden) out += fmt::format("  {:<{}} {}\n", c.word, width, c.shortHelp);
    }

    if (!cmd.examples.empty()) {
        out += "\nExamples:\n";
        size_t start = 0;
        while (start < cmd.examples.size()) {
            size_t end = cmd.examples.find('\n', start);
            if (end == std::string::npos) end = cmd.examples.size();
            out += "  " + cmd.examples.substr(start, end - start) + "\n";
            // Steps past the line break, so examples that end in one give no extra blank line.
            start = end + 1;
        }
    }

    std::vector<Option> local = cmd.options;
    const std::vector<Option> persistent = tree.persistentOptions();
    // The root lists the persistent options first among its own flags; other commands show them
    // apart, under "Global Flags".
    if (isRoot) local.insert(local.begin(), persistent.begin(), persistent.end());
    for (BuiltinOption& b : builtinOptions(tree, cmd)) local.push_back(std::move(b.option));
    appendOptions(out, "Flags", local);
    if (!isRoot) appendOptions(out, "Global Flags", persistent);
    if (!cmd.children.empty())
        out += fmt::format("\nUse \"{} [command] --help\" for more information about a command.\n", line);
    return out;
}

std::string helpText(const Tree& tree, const CommandPath& path) {
    const Command& cmd = *path.back();
    const std::string& about = cmd.longHelp.empty() ? cmd.shortHelp : cmd.longHelp;
    std::string out;
    if (!about.empty()) out = about + "\n\n";
    return out + usageText(tree, path);
}

Command helpCommand() {
    return command(Spec<NoOptions>{
        .word = "help",
        .shortHelp = "Help about any command",
        .longHelp = "Help provides help for any command in the application.\n"
                     "Simply type vesk help [path to command] for full details.",
        .examples = "vesk help node add",
        .argsAreCommands = true,
        .needsServer = false,
        .action = [](RunContext& ctx, const NoOptions&) {
            // Without any words the path stays at the root, and the root's help is printed.
            CommandPath path{&ctx.tree.root};
            for (const auto& word : ctx.args) {
                const auto& kids = path.back()->children;
                auto it = std::ranges::find(kids, word, &Command::word);
                // The path still ends at the last word that matched, so "vesk help node foo"
                // prints the usage of node.
                if (it == kids.end()) {
                    ctx.err << fmt::format("Unknown help topic \"{}\"\n", word) << usageText(ctx.tree, path)
                            << std::flush;
                    return 1;
                }
                path.push_back(&*it);
            }
            ctx.out << helpText(ctx.tree, path);
            return 0;
        },
    });
}

}  // namespace vesk::cmd
