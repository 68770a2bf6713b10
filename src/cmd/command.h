#pragma once
// The command table: each command's words, help, examples, options with their
// completion hints, whether it talks to the head node, its pre-run step and its
// action. Dispatch, help, the manual page and the completion scripts all read
// it, so a command added to the table appears in all four.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cmd/run_context.h"

namespace vesk::cmd {

enum class OptionKind { Text, Bool, Int };

/// What a shell offers for an option's value: nothing in particular, file
/// names, or the names of the head node's objects of one kind.
enum class ValueHint { None, File, EnvNames, ProfileNames, ImageNames, NodeNames, ContextNames };

/// The kind word `vesk __complete` takes for a names hint; empty for the others.
std::string_view namesKind(ValueHint hint);

/// An option as the parser, help, manual page and completion see it.
struct Option {
    std::string longName;  ///< without the dashes
    char shortName = 0;    ///< 0: no one-letter form
    OptionKind kind = OptionKind::Text;
    std::string defaultValue{};  ///< as text: "", "false", "true", "4096"
    std::string help{};
    bool required = false;
    ValueHint hint = ValueHint::None;
    /// For text options: checks a given value; a returned text is a parser error.
    std::function<std::optional<std::string>(const std::string&)> check{};
    /// The fixed values completion offers for the option ("json yaml ...").
    std::vector<std::string> value_words{};
};

/// The values given on the line, one per option of a command in its order:
/// the value as text ("true"/"false" for switches, decimal for integers), or
/// nothing when the option was not given.
using GivenValues = std::vector<std::optional<std::string>>;

/// An option bound to a member of the struct `Opts` that the command's
/// pre-run step and action receive. The member's initial value is the default.
template <class Opts>
struct Field {
    using Member = std::variant<std::string Opts::*, std::optional<std::string> Opts::*, bool Opts::*,
                                std::int64_t Opts::*>;
    Option option;
    Member member;

    Field required() const {
        Field f = *this;
        f.option.required = true;
        return f;
    }
    Field completes(ValueHint hint) const {
        Field f = *this;
        f.option.hint = hint;
        return f;
    }
    Field offers(std::vector<std::string> words) const {
        Field f = *this;
        f.option.value_words = std::move(words);
        return f;
    }
    Field checked(std::function<std::optional<std::string>(const std::string&)> check) const {
        Field f = *this;
        f.option.check = std::move(check);
        return f;
    }

    /// Stores a given value (already checked by the parser) in `opts`.
    void store(Opts& opts, const std::string& value) const {
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype(opts.*m)>;
                // A member larger than the whole struct cannot exist, so the
                // variant never holds such a pointer. Leaving that store out
                // keeps the optimizer from seeing a write past the end of a
                // small Opts (GCC's -Warray-bounds at -O2 and above).
                if constexpr (sizeof(T) > sizeof(Opts)) {
                    return;
                } else if constexpr (std::is_same_v<T, bool>) {
                    opts.*m = value == "true";
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    opts.*m = std::stoll(value);
                } else {
                    opts.*m = value;
                }
            },
            member);
    }
};

template <class Opts>
Field<Opts> text(std::string longName, char shortName, std::string Opts::*member, std::string help) {
    return {Option{.longName = std::move(longName), .shortName = shortName, .kind = OptionKind::Text,
                   .defaultValue = Opts{}.*member, .help = std::move(help)},
            member};
}

/// A text option whose member tells whether it was given at all.
template <class Opts>
Field<Opts> text(std::string longName, char shortName, std::optional<std::string> Opts::*member, std::string help) {
    return {Option{.longName = std::move(longName), .shortName = shortName, .kind = OptionKind::Text,
                   .help = std::move(help)},
            member};
}

template <class Opts>
Field<Opts> flag(std::string longName, char shortName, bool Opts::*member, std::string help) {
    return {Option{.longName = std::move(longName), .shortName = shortName, .kind = OptionKind::Bool,
                   .defaultValue = Opts{}.*member ? "true" : "false", .help = std::move(help)},
            member};
}

template <class Opts>
Field<Opts> integer(std::string longName, char shortName, std::int64_t Opts::*member, std::string help) {
    return {Option{.longName = std::move(longName), .shortName = shortName, .kind = OptionKind::Int,
                   .defaultValue = std::to_string(Opts{}.*member), .help = std::move(help)},
            member};
}

/// Fills a fresh `Opts` from the values given on the line.
template <class Opts>
Opts bindValues(const std::vector<Field<Opts>>& fields, const GivenValues& given) {
    Opts opts{};
    for (std::size_t i = 0; i < fields.size() && i < given.size(); ++i)
        if (given[i]) fields[i].store(opts, *given[i]);
    return opts;
}

template <class Opts>
std::vector<Option> optionsOf(const std::vector<Field<Opts>>& fields) {
    std::vector<Option> options;
    for (const auto& f : fields) options.push_back(f.option);
    return options;
}

/// A command's pre-run step and action, bound to the values of one line.
struct Steps {
    /// Runs before the required-option check; false means it printed its
    /// message and the run ends with status 1.
    std::function<bool(RunContext&)> preRun{};
    /// The command's work; returns the exit status.
    std::function<int(RunContext&)> action{};
};

struct Command {
    std::string word;
    std::string shortHelp{};
    std::string longHelp{};
    /// Example command lines shown in the help and the manual page, one per line.
    std::string examples{};
    std::vector<Option> options{};
    /// The fixed words the command takes as its one positional argument
    /// ("lsf slurm"): dispatch refuses a line that gives anything but exactly
    /// one of them, before the pre-run step, and completion offers them.
    std::vector<std::string> argWords{};
    /// What the command prints, exactly, when it refuses the argument; empty:
    /// a text made from the words ("Must specify either \"lsf\" or \"slurm\"").
    std::string argRefusal{};
    /// The refusal goes to standard error instead of standard output.
    bool argRefusalToErr = false;
    /// The names completion offers for the positional argument (context names).
    ValueHint argNames = ValueHint::None;
    /// Its positional words name a command of the tree (as `help` takes),
    /// which completion offers level by level.
    bool argsAreCommands = false;
    /// The server is resolved (setBaseAddress) just before the action runs.
    bool needsServer = false;
    /// Of the server only the address is needed (a command that fetches the
    /// certificate files): a context missing one of them is no error.
    bool serverAddressOnly = false;
    /// Runs like any command but is left out of help, the manual page and
    /// the completion scripts' word lists (an entry point for scripts).
    bool hidden = false;
    /// Binds the line's values for `options`; none: the command is a group
    /// that shows its help.
    std::function<Steps(const GivenValues&)> bind{};
    std::vector<Command> children{};

    bool hasAction() const { return static_cast<bool>(bind); }
};

/// How a command with an action is written down; `command()` turns it into
/// a table entry.
template <class Opts>
struct Spec {
    std::string word;
    std::string shortHelp{};
    std::string longHelp{};
    std::string examples{};
    std::vector<Field<Opts>> options{};
    std::vector<std::string> argWords{};
    std::string argRefusal{};
    bool argRefusalToErr = false;
    ValueHint argNames = ValueHint::None;
    bool argsAreCommands = false;
    bool needsServer = true;
    bool serverAddressOnly = false;
    bool hidden = false;
    std::function<bool(RunContext&, const Opts&)> preRun{};
    std::function<int(RunContext&, const Opts&)> action{};
    std::vector<Command> children{};
};

/// Options of a command that has none.
struct NoOptions {};

template <class Opts>
Command command(Spec<Opts> spec) {
    Command c{.word = std::move(spec.word),
              .shortHelp = std::move(spec.shortHelp),
              .longHelp = std::move(spec.longHelp),
              .examples = std::move(spec.examples),
              .options = optionsOf(spec.options),
              .argWords = std::move(spec.argWords),
              .argRefusal = std::move(spec.argRefusal),
              .argRefusalToErr = spec.argRefusalToErr,
              .argNames = spec.argNames,
              .argsAreCommands = spec.argsAreCommands,
              .needsServer = spec.needsServer,
              .serverAddressOnly = spec.serverAddressOnly,
              .hidden = spec.hidden,
              .children = std::move(spec.children)};
    c.bind = [fields = std::move(spec.options), pre = std::move(spec.preRun),
              act = std::move(spec.action)](const GivenValues& given) {
        auto opts = std::make_shared<const Opts>(bindValues(fields, given));
        Steps steps;
        if (pre) steps.preRun = [pre, opts](RunContext& ctx) { return pre(ctx, *opts); };
        steps.action = [act, opts](RunContext& ctx) { return act(ctx, *opts); };
        return steps;
    };
    return c;
}

/// A group without an action: shows its help.
inline Command group(std::string word, std::string shortHelp, std::string longHelp, std::string examples,
                     std::vector<Command> children) {
    return Command{.word = std::move(word),
                   .shortHelp = std::move(shortHelp),
                   .longHelp = std::move(longHelp),
                   .examples = std::move(examples),
                   .children = std::move(children)};
}

/// A pre-run step that prints `message` (exactly as given) and stops the run
/// when the text member is empty.
template <class Opts>
std::function<bool(RunContext&, const Opts&)> requireText(std::string Opts::*member, std::string message) {
    return [member, message = std::move(message)](RunContext& ctx, const Opts& opts) {
        if (!(opts.*member).empty()) return true;
        ctx.out << message << std::flush;
        return false;
    };
}

/// The items moved into a vector: a braced list would copy every one.
template <class T, class... More>
    requires(std::same_as<More, T> && ...)
std::vector<T> listOf(T first, More... more) {
    std::vector<T> items;
    items.reserve(1 + sizeof...(More));
    items.push_back(std::move(first));
    (items.push_back(std::move(more)), ...);
    return items;
}

/// The whole table: the root command, the options every command accepts
/// (bound to `GlobalOptions`) and the version the root shows.
struct Tree {
    Command root;
    std::vector<Field<GlobalOptions>> persistent{};
    std::string version{};  ///< empty: the root has no version option

    std::vector<Option> persistentOptions() const { return optionsOf(persistent); }
};

/// The chain of commands from the root to the one chosen.
using CommandPath = std::vector<const Command*>;

/// A switch the parser answers itself, before any step of the command.
enum class Builtin { Help, Version };

/// A built-in switch as one command takes it; its help names the command
/// ("help for env").
struct BuiltinOption {
    Builtin which;
    Option option;
};

/// The built-in switches of `cmd`, a command of `tree`: --help on every
/// command, --version on the root of a tree that has a version. Dispatch
/// parses these, and help, the manual page and completion list these.
std::vector<BuiltinOption> builtinOptions(const Tree& tree, const Command& cmd);

/// The words as a sentence lists choices: "a", "a or b", "a, b or c"; each
/// in double quotes when `quoted`.
std::string alternatives(const std::vector<std::string>& words, bool quoted = false);

/// Runs one command line (without the program name) through the tree:
/// sub-command words, options, help, version, group help, argument words,
/// pre-run step, required options, server, action, on `process`'s streams.
/// Returns the exit status.
int dispatch(const Tree& tree, const std::vector<std::string>& args, const Process& process,
             const Account& account = {});

/// Parses an integer option value: base 10, or 0x/0X, 0o/0O or a leading 0,
/// 0b/0B, with an optional sign and "_" between digits. Fails on anything
/// else and on values outside the signed 64-bit range.
bool parseInteger(const std::string& text, std::int64_t& value, std::string& why);

}  // namespace vesk::cmd
