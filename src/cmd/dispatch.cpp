#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <expected>
#include <map>
#include <optional>
#include <ostream>

#include "cmd/command.h"
#include "cmd/help.h"

namespace vesk::cmd {
namespace {

void resetToDefault(const Option& o) {
    std::visit(
        [&](auto* target) {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, std::string>) {
                *target = o.default_value;
            } else if constexpr (std::is_same_v<T, bool>) {
                *target = o.default_value == "true";
            } else {
                std::string why;
                if (!parseInteger(o.default_value, *target, why)) *target = 0;
            }
        },
        o.target);
}

void resetTree(const Command& c) {
    for (const auto& o : c.options) resetToDefault(o);
    for (const auto& child : c.children) resetTree(child);
}

struct ScanError {
    std::string message;
    CommandPath path;       // the command reached when the error was found
    bool hint_only = false; // show a hint to ask for help instead of the usage
};

// The outcome of the first pass over the words: the chosen command and the
// words rewritten so the option grammar reads them the same on every command.
struct Scan {
    CommandPath path;
    std::vector<std::string> words;
};

const Option* findOption(const Tree& tree, const Command& cmd, bool isRoot, std::string_view longName, char shortName) {
    auto matches = [&](const Option& o) {
        return shortName ? o.short_name == shortName : o.long_name == longName;
    };
    for (const auto& o : cmd.options)
        if (matches(o)) return &o;
    for (const auto& o : tree.persistent)
        if (matches(o)) return &o;
    static const Option help{.long_name = "help", .short_name = 'h', .kind = OptionKind::Bool};
    static const Option version{.long_name = "version", .short_name = 'v', .kind = OptionKind::Bool};
    if (matches(help)) return &help;
    if (isRoot && !tree.version.empty() && matches(version)) return &version;
    return nullptr;
}

std::expected<Scan, ScanError> scan(const Tree& tree, const std::vector<std::string>& args) {
    Scan s;
    s.path.push_back(&tree.root);
    bool descending = true, literal = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const Command& cmd = *s.path.back();
        const bool isRoot = s.path.size() == 1;
        if (literal || a == "-" || a.empty() || a[0] != '-') {
            if (!literal && descending) {
                auto child = std::find_if(cmd.children.begin(), cmd.children.end(),
                                          [&](const Command& c) { return c.word == a; });
                if (child != cmd.children.end()) {
                    s.path.push_back(&*child);
                    s.words.push_back(a);
                    continue;
                }
                if (isRoot)
                    return std::unexpected(
                        ScanError{fmt::format("unknown command \"{}\" for \"{}\"", a, cmd.word), s.path, true});
                descending = false;
            }
            s.words.push_back(a);
            continue;
        }
        if (a == "--") {
            literal = true;
            s.words.push_back(a);
            continue;
        }
        if (a.starts_with("--")) {
            std::string name = a.substr(2, a.find('=') == std::string::npos ? std::string::npos : a.find('=') - 2);
            const Option* o = findOption(tree, cmd, isRoot, name, 0);
            if (!o) return std::unexpected(ScanError{"unknown flag: --" + name, s.path});
            if (o->kind != OptionKind::Bool && a.ends_with("=")) {
                // "--name=" sets an empty value; the grammar below wants it as its own word.
                s.words.push_back("--" + name);
                s.words.push_back("");
                continue;
            }
            s.words.push_back(a);
            if (o->kind != OptionKind::Bool && a.find('=') == std::string::npos) {
                if (i + 1 >= args.size()) return std::unexpected(ScanError{"flag needs an argument: --" + name, s.path});
                s.words.push_back(args[++i]);
            }
            continue;
        }
        // One-letter forms: "-x", "-x value", "-xvalue", "-x=value", and runs
        // of switches such as "-yl".
        for (size_t j = 1; j < a.size(); ++j) {
            const Option* o = findOption(tree, cmd, isRoot, "", a[j]);
            if (!o) return std::unexpected(ScanError{fmt::format("unknown shorthand flag: '{}' in {}", a[j], a), s.path});
            if (j + 1 < a.size() && a[j + 1] == '=') {
                if (o->kind != OptionKind::Bool && j + 2 == a.size()) {
                    s.words.push_back("--" + o->long_name);
                    s.words.push_back("");
                } else {
                    s.words.push_back("--" + o->long_name + a.substr(j + 1));
                }
                break;
            }
            if (o->kind == OptionKind::Bool) {
                s.words.push_back("--" + o->long_name);
                continue;
            }
            if (j + 1 < a.size()) {
                s.words.push_back("--" + o->long_name + "=" + a.substr(j + 1));
            } else {
                if (i + 1 >= args.size())
                    return std::unexpected(ScanError{fmt::format("flag needs an argument: '{}' in {}", a[j], a), s.path});
                s.words.push_back("--" + o->long_name);
                s.words.push_back(args[++i]);
            }
            break;
        }
    }
    return s;
}

int parserError(const Tree& tree, const CommandPath& path, const std::string& message, std::ostream& err) {
    err << "Error: " << message << "\n" << usageText(tree, path) << std::flush;
    return 1;
}

// Per-command bindings of the option grammar for one parse.
struct Bound {
    CLI::App* app = nullptr;
    bool help = false;
    std::vector<std::string> positional;
    std::map<const Option*, CLI::Option*> options;
    std::map<const Option*, std::string> integerText;
};

void bindOption(CLI::App& app, Bound& b, const Option& o) {
    std::string names = o.short_name ? fmt::format("-{},--{}", o.short_name, o.long_name) : "--" + o.long_name;
    CLI::Option* opt = nullptr;
    switch (o.kind) {
        case OptionKind::Bool:
            opt = app.add_flag(names, *std::get<bool*>(o.target), o.help);
            break;
        case OptionKind::Text:
            opt = app.add_option(names, *std::get<std::string*>(o.target), o.help);
            break;
        case OptionKind::Int:
            opt = app.add_option(names, b.integerText[&o], o.help);
            break;
    }
    opt->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    b.options[&o] = opt;
}

}  // namespace

int dispatch(Tree& tree, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    resetTree(tree.root);
    for (const auto& o : tree.persistent) resetToDefault(o);

    auto scanned = scan(tree, args);
    if (!scanned) {
        const ScanError& e = scanned.error();
        if (!e.hint_only) return parserError(tree, e.path, e.message, err);
        err << "Error: " << e.message << "\nRun '" << e.path.front()->word << " --help' for usage.\n" << std::flush;
        return 1;
    }
    const CommandPath& path = scanned->path;

    CLI::App root(path.front()->short_help, path.front()->word);
    root.set_help_flag();
    std::vector<Bound> bound(path.size());
    bool versionFlag = false;
    for (size_t level = 0; level < path.size(); ++level) {
        const Command& cmd = *path[level];
        Bound& b = bound[level];
        b.app = level == 0 ? &root : bound[level - 1].app->add_subcommand(cmd.word, cmd.short_help);
        b.app->set_help_flag();
        b.app->add_flag("-h,--help", b.help);
        for (const auto& o : cmd.options) bindOption(*b.app, b, o);
        for (const auto& o : tree.persistent) bindOption(*b.app, b, o);
        if (level == 0 && !tree.version.empty()) b.app->add_flag("-v,--version", versionFlag);
        if (level > 0) b.app->add_option("args", b.positional)->group("");
        b.app->require_subcommand(0, 1);
    }

    std::vector<std::string> argvText{path.front()->word};
    argvText.insert(argvText.end(), scanned->words.begin(), scanned->words.end());
    std::vector<char*> argv;
    for (auto& w : argvText) argv.push_back(w.data());
    try {
        root.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        return parserError(tree, path, e.what(), err);
    }

    Bound& leaf = bound.back();
    const Command& cmd = *path.back();
    for (auto& [o, text] : leaf.integerText) {
        if (leaf.options[o]->count() == 0) continue;
        std::string why;
        if (!parseInteger(text, *std::get<std::int64_t*>(o->target), why)) {
            std::string names = o->short_name ? fmt::format("-{}, --{}", o->short_name, o->long_name) : "--" + o->long_name;
            return parserError(tree, path, fmt::format("invalid argument \"{}\" for \"{}\" flag: {}", text, names, why), err);
        }
    }

    for (auto& [o, opt] : leaf.options) {
        if (!o->check || opt->count() == 0) continue;
        const std::string& value = *std::get<std::string*>(o->target);
        if (auto why = o->check(value))
            return parserError(tree, path, fmt::format("invalid argument \"{}\" for \"--{}\" flag: {}", value, o->long_name, *why), err);
    }

    bool helpWanted = std::any_of(bound.begin(), bound.end(), [](const Bound& b) { return b.help; });
    if (helpWanted) {
        out << helpText(tree, path) << std::flush;
        return 0;
    }
    if (versionFlag) {
        out << fmt::format("{} version {}\n", path.front()->word, tree.version) << std::flush;
        return 0;
    }
    if (!cmd.action) {
        out << helpText(tree, path) << std::flush;
        return 0;
    }

    Invocation inv{out, err, leaf.positional, {}};
    for (auto& [o, opt] : leaf.options)
        if (opt->count() > 0) inv.given.insert(o->long_name);

    if (cmd.pre_run && !cmd.pre_run(inv)) return 1;
    for (const auto& o : cmd.options)
        if (o.required && !inv.wasGiven(o.long_name))
            return parserError(tree, path, fmt::format("required flag(s) \"{}\" not set", o.long_name), err);
    return cmd.action(inv);
}

}  // namespace vesk::cmd
