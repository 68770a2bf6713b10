#pragma once
// The command tree as data: each command's words, help, options, pre-run step
// and action. `dispatch` owns the order in which a command line becomes work.

#include <concepts>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vesk::cmd {

enum class OptionKind { Text, Bool, Int };

struct Option {
    std::string long_name;  ///< without the dashes
    char short_name = 0;    ///< 0: no one-letter form
    OptionKind kind = OptionKind::Text;
    std::variant<std::string*, bool*, std::int64_t*> target{};
    std::string default_value{};  ///< as text: "", "false", "true", "4096"
    std::string help{};
    bool required = false;
    /// For text options: checks a given value; a returned text is a parser error.
    std::function<std::optional<std::string>(const std::string&)> check{};
};

/// What a pre-run step or an action is given.
struct Invocation {
    std::ostream& out;
    std::ostream& err;
    std::vector<std::string> args;  ///< positional words left on the line
    std::set<std::string> given;    ///< long names of the options set on the line

    bool wasGiven(const std::string& long_name) const { return given.contains(long_name); }
};

struct Command {
    std::string word;
    std::string short_help{};
    std::string long_help{};
    std::vector<Option> options{};
    /// Runs before the required-option check; false means it printed its
    /// message and the run ends with status 1.
    std::function<bool(Invocation&)> pre_run{};
    /// The command's work; returns the exit status. None: the command is a
    /// group that shows its help.
    std::function<int(Invocation&)> action{};
    std::vector<Command> children{};
    /// Example command lines shown in the help, one per line.
    std::string examples{};
    /// Runs like any command but is left out of help, the manual page and
    /// the completion scripts' word lists (an entry point for scripts).
    bool hidden = false;
};

/// The items moved into a vector: a braced list would copy every one, and
/// the command tree is built on every start.
template <class T, class... More>
    requires(std::same_as<More, T> && ...)
std::vector<T> listOf(T first, More... more) {
    std::vector<T> items;
    items.reserve(1 + sizeof...(More));
    items.push_back(std::move(first));
    (items.push_back(std::move(more)), ...);
    return items;
}

/// The options every command accepts (the root's persistent ones).
struct Tree {
    Command root;
    std::vector<Option> persistent{};
    std::string version{};  ///< empty: the root has no version option
};

/// Runs one command line (without the program name) through the tree:
/// sub-command words, options, help, version, group help, pre-run step,
/// required options, action. Returns the exit status.
int dispatch(Tree& tree, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// Parses an integer option value: base 10, or 0x/0X, 0o/0O or a leading 0,
/// 0b/0B, with an optional sign and "_" between digits. Fails on anything
/// else and on values outside the signed 64-bit range.
bool parseInteger(const std::string& text, std::int64_t& value, std::string& why);

}  // namespace vesk::cmd
