// One pass over the command line: the command words, then every option read
// against the chosen command's table entry, then the fixed order of help,
// version, group help, the argument words, pre-run step, required options,
// server and action.
#include <fmt/format.h>

#include <algorithm>
#include <expected>
#include <ostream>

#include "cmd/command.h"
#include "cmd/credential_modes.h"
#include "cmd/help.h"
#include "cmd/root.h"

namespace vesk::cmd {
namespace {

struct ParseError {
    std::string message;
    CommandPath path;         // the command reached when the error was found
    bool hintOnly = false;   // show a hint to ask for help instead of the usage
};

// What the line asks for: the command, the values given for its options and
// the persistent ones, the positional words and the built-in switches.
struct Line {
    CommandPath path;
    std::vector<GivenValues> values;  // one list per level of `path`
    GivenValues persistent;
    std::vector<std::string> args;
    bool help = false;
    bool version = false;
};

// Where an option found on the line is stored: its value, or for a
// built-in switch the switch's flag in the line.
struct Slot {
    const Option* option = nullptr;
    std::optional<std::string>* value = nullptr;
    std::optional<Builtin> builtin{};
};

std::string displayName(const Option& o) {
    return o.shortName ? fmt::format("-{}, --{}", o.shortName, o.longName) : "--" + o.longName;
}

// Switch values as the parser takes them, whatever their letter case.
std::optional<bool> switchValue(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* yes : {"true", "t", "1", "yes", "y", "on"})
        if (text == yes) return true;
    for (const char* no : {"false", "f", "0", "no", "n", "off"})
        if (text == no) return false;
    return std::nullopt;
}

// The number of single-letter insertions, deletions and changes that turn `a` into `b`.
size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The visible sub-command words within two edits of `word`, nearest first.
std::vector<std::string> nearestWords(const Command& cmd, const std::string& word) {
    constexpr size_t kMaxEdits = 2;
    std::vector<std::pair<size_t, std::string>> near;
    for (const auto& c : cmd.children)
        if (size_t d = editDistance(word, c.word); !c.hidden && d <= kMaxEdits) near.emplace_back(d, c.word);
    std::ranges::stable_sort(near, {}, &std::pair<size_t, std::string>::first);
    std::vector<std::string> words;
    for (auto& [distance, w] : near) words.push_back(std::move(w));
    return words;
}

std::string didYouMean(const std::vector<std::string>& words) {
    return "Did you mean " + alternatives(words, true) + "?";
}

class Parser {
public:
    Parser(const Tree& tree, const std::vector<std::string>& args) : tree_(tree), args_(args) {}

    std::expected<Line, ParseError> run() {
        line_.path.push_back(&tree_.root);
        line_.values.emplace_back(tree_.root.options.size());
        line_.persistent.resize(tree_.persistent.size());
        bool descending = true, literal = false;
        for (i_ = 0; i_ < args_.size(); ++i_) {
            const std::string& a = args_[i_];
            if (literal || a == "-" || a.empty() || a[0] != '-') {
                if (!literal && descending) {
                    if (const Command* child = childNamed(a)) {
                        line_.path.push_back(child);
                        line_.values.emplace_back(child->options.size());
                        continue;
                    }
                    // A stray word is handed to a command with an action as a
                    // positional word; a group has nothing to hand it to, so a
                    // typo there must not pass for success.
                    if (line_.path.size() == 1 || !current().hasAction()) return unknownCommand(a);
                    descending = false;
                }
                line_.args.push_back(a);
                continue;
            }
            if (a == "--") {
                literal = true;
                continue;
            }
            if (auto st = a.starts_with("--") ? longOption(a) : shortOptions(a); !st) return std::unexpected(st.error());
        }
        // The version option belongs to the root alone: given before a
        // command word, it is as unknown to that command as after it.
        if (versionMisplaced_ && line_.path.size() > 1) return fail(*versionMisplaced_);
        return std::move(line_);
    }

private:
    const Command& current() const { return *line_.path.back(); }

    const Command* childNamed(const std::string& word) const {
        const auto& kids = current().children;
        auto it = std::ranges::find(kids, word, &Command::word);
        return it == kids.end() ? nullptr : &*it;
    }

    std::unexpected<ParseError> unknownCommand(const std::string& word) const {
        std::string where;
        for (const Command* c : line_.path) where += (where.empty() ? "" : " ") + c->word;
        std::string message = fmt::format("unknown command \"{}\" for \"{}\"", word, where);
        if (auto near = nearestWords(current(), word); !near.empty()) message += "\n" + didYouMean(near);
        return fail(std::move(message), true);
    }

    std::unexpected<ParseError> fail(std::string message, bool hintOnly = false) const {
        return std::unexpected(ParseError{std::move(message), line_.path, hintOnly});
    }

    std::optional<Slot> find(std::string_view longName, char shortName) {
        auto matches = [&](const Option& o) { return shortName ? o.shortName == shortName : o.longName == longName; };
        const Command& cmd = current();
        for (size_t k = 0; k < cmd.options.size(); ++k)
            if (matches(cmd.options[k])) return Slot{&cmd.options[k], &line_.values.back()[k]};
        for (size_t k = 0; k < tree_.persistent.size(); ++k)
            if (matches(tree_.persistent[k].option)) return Slot{&tree_.persistent[k].option, &line_.persistent[k]};
        builtins_ = builtinOptions(tree_, cmd);
        for (const BuiltinOption& b : builtins_)
            if (matches(b.option)) return Slot{&b.option, nullptr, b.which};
        return std::nullopt;
    }

    // Checks `value` for the option's kind and keeps it; the last one given wins.
    std::expected<void, ParseError> set(const Slot& slot, const std::string& value) {
        const Option& o = *slot.option;
        std::string kept = value;
        if (o.kind == OptionKind::Bool) {
            auto on = switchValue(value);
            if (!on)
                return fail(fmt::format("invalid argument \"{}\" for \"{}\" flag: expected true or false", value,
                                        displayName(o)));
            kept = *on ? "true" : "false";
        } else if (o.kind == OptionKind::Int) {
            std::int64_t number = 0;
            std::string why;
            if (!parseInteger(value, number, why))
                return fail(fmt::format("invalid argument \"{}\" for \"{}\" flag: {}", value, displayName(o), why));
            kept = std::to_string(number);
        } else if (o.check) {
            if (auto why = o.check(value))
                return fail(fmt::format("invalid argument \"{}\" for \"--{}\" flag: {}", value, o.longName, *why));
        }
        if (slot.builtin) {
            (*slot.builtin == Builtin::Help ? line_.help : line_.version) = kept == "true";
        } else {
            *slot.value = std::move(kept);
        }
        return {};
    }

    // "--name", "--name value", "--name=value", "--switch", "--switch=false".
    std::expected<void, ParseError> longOption(const std::string& a) {
        const size_t eq = a.find('=');
        const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        auto slot = find(name, 0);
        if (!slot) return fail("unknown flag: --" + name);
        if (slot->builtin == Builtin::Version) noteVersion("unknown flag: --" + name);
        if (eq != std::string::npos) return set(*slot, a.substr(eq + 1));
        if (slot->option->kind == OptionKind::Bool) return set(*slot, "true");
        if (i_ + 1 >= args_.size()) return fail("flag needs an argument: --" + name);
        return set(*slot, args_[++i_]);
    }

    // "-x", "-x value", "-xvalue", "-x=value", and runs of switches such as "-yl".
    std::expected<void, ParseError> shortOptions(const std::string& a) {
        for (size_t j = 1; j < a.size(); ++j) {
            auto slot = find("", a[j]);
            if (!slot) return fail(fmt::format("unknown shorthand flag: '{}' in {}", a[j], a));
            if (slot->builtin == Builtin::Version)
                noteVersion(fmt::format("unknown shorthand flag: '{}' in {}", a[j], a));
            if (j + 1 < a.size() && a[j + 1] == '=') return set(*slot, a.substr(j + 2));
            if (slot->option->kind == OptionKind::Bool) {
                if (auto st = set(*slot, "true"); !st) return st;
                continue;
            }
            if (j + 1 < a.size()) return set(*slot, a.substr(j + 1));
            if (i_ + 1 >= args_.size()) return fail(fmt::format("flag needs an argument: '{}' in {}", a[j], a));
            return set(*slot, args_[++i_]);
        }
        return {};
    }

    // Keeps the error for the first version option, should a command word follow it.
    void noteVersion(std::string message) {
        if (!versionMisplaced_) versionMisplaced_ = std::move(message);
    }

    const Tree& tree_;
    const std::vector<std::string>& args_;
    size_t i_ = 0;
    Line line_;
    std::vector<BuiltinOption> builtins_;  // of the current command, as find() last saw it
    std::optional<std::string> versionMisplaced_;
};

std::string commandLine(const CommandPath& path) {
    std::string line;
    for (const Command* c : path) line += (line.empty() ? "" : " ") + c->word;
    return line;
}

// -o/--output and --jq ask for output made for programs: nothing but the
// records may reach standard output then.
bool outputIsOurs(const Command& cmd, const GivenValues& given) {
    for (size_t k = 0; k < cmd.options.size(); ++k) {
        const std::string& name = cmd.options[k].longName;
        if ((name == "output" || name == "jq") && given[k] && !given[k]->empty()) return true;
    }
    return false;
}

// What a command with fixed argument words prints when the line does not
// give exactly one of them: its own text, or one made from the words.
std::string argRefusal(const Command& cmd) {
    if (!cmd.argRefusal.empty()) return cmd.argRefusal;
    const char* lead = cmd.argWords.size() == 2 ? "either " : cmd.argWords.size() > 2 ? "one of " : "";
    return fmt::format("Must specify {}{}\n", lead, alternatives(cmd.argWords, true));
}

bool argumentAccepted(const Command& cmd, const std::vector<std::string>& args) {
    if (cmd.argWords.empty()) return true;
    return args.size() == 1 && std::ranges::find(cmd.argWords, args[0]) != cmd.argWords.end();
}

int parserError(const Tree& tree, const ParseError& e, std::ostream& err) {
    err << "Error: " << e.message << "\n";
    if (e.hintOnly) {
        err << "Run '" << commandLine(e.path) << " --help' for usage.\n" << std::flush;
    } else {
        err << usageText(tree, e.path) << std::flush;
    }
    return 1;
}

}  // namespace

int dispatch(const Tree& tree, const std::vector<std::string>& args, const Process& process,
             const Account& account) {
    std::ostream& out = process.out;
    std::ostream& err = process.err;
    auto line = Parser(tree, args).run();
    if (!line) return parserError(tree, line.error(), err);
    const CommandPath& path = line->path;
    const Command& cmd = *path.back();

    if (line->help) {
        out << helpText(tree, path) << std::flush;
        return 0;
    }
    if (line->version) {
        out << fmt::format("{} version {}\n", tree.root.word, tree.version) << std::flush;
        return 0;
    }
    if (!cmd.hasAction()) {
        out << helpText(tree, path) << std::flush;
        return 0;
    }

    GlobalOptions global = bindValues(tree.persistent, line->persistent);
    Process run = process;
    run.trace = global.debug || process.env("VESK_DEBUG") == "1" ? &process.err : nullptr;
    RunContext ctx{.process = run,
                   .out = out,
                   .err = err,
                   .tree = tree,
                   .account = account,
                   .global = std::move(global),
                   .args = std::move(line->args)};
    if (!argumentAccepted(cmd, ctx.args)) {
        (cmd.argRefusalToErr ? err : out) << argRefusal(cmd) << std::flush;
        return 1;
    }
    Steps steps = cmd.bind(line->values.back());
    if (steps.preRun && !steps.preRun(ctx)) return 1;
    const GivenValues& given = line->values.back();
    for (size_t k = 0; k < cmd.options.size(); ++k)
        if (cmd.options[k].required && !given[k])
            return parserError(
                tree, ParseError{fmt::format("required flag(s) \"{}\" not set", cmd.options[k].longName), path}, err);
    if (cmd.needsServer) {
        auto server = resolveServer(ctx.global, ctx.account, ctx.process, outputIsOurs(cmd, given) ? ctx.err : ctx.out,
                                    cmd.serverAddressOnly);
        if (!server) {
            err << server.error().text() << "\n" << std::flush;
            return 1;
        }
        ctx.server = std::move(*server);
        warnLooseCredentials(ctx.server, ctx.err);
    }
    return steps.action(ctx);
}

}  // namespace vesk::cmd
