// The shell completion scripts, generated from the command table.
#include "cmd/completion.h"

#include <fmt/format.h>

#include <ostream>

#include "cmd/complete_names.h"
#include "cmd/groups.h"

namespace vesk::cmd {
namespace {

// Turns the command tree into the completion script of one shell. completionScript looks the shell
// up in a table of generator functions; each generator flattens the tree with allCommands into one
// entry per visible command, then prints shell code for that command's child words, options and
// name arguments. The entries point into the tree, so the tree has to outlive them. What depends
// on the head node is not written into the script: there the script calls vesk's hidden names
// command while the user is completing, with a kind word from namesKind.
struct Visit {
    std::string words;  // below the root, space separated
    const Command* cmd;
};

// The children a user is shown; hidden commands are for scripts only.
std::vector<const Command*> visibleChildren(const Command& cmd) {
    std::vector<const Command*> kids;
    for (const auto& c : cmd.children)
        if (!c.hidden) kids.push_back(&c);
    return kids;
}

// Adds the command before its children, so a parent comes before everything below it, and the root
// comes first with empty words. The path grows by one word a level: "" gives "context", which
// gives "context add". A hidden command is left out together with everything under it.
void walk(const Command& cmd, const std::string& words, std::vector<Visit>& out) {
    out.push_back({words, &cmd});
    for (const Command* c : visibleChildren(cmd)) walk(*c, words.empty() ? c->word : words + " " + c->word, out);
}

std::vector<Visit> allCommands(const Tree& tree) {
    std::vector<Visit> v;
    walk(tree.root, "", v);
    return v;
}

// Collects the command's own options first, then the persistent ones, then the built-in ones. The
// order matters in the bash script: a case statement takes the first arm that matches, so where a
// long name occurs twice the command's own option decides how its value is completed.
std::vector<Option> optionsOf(const Tree& tree, const Visit& v) {
    std::vector<Option> all = v.cmd->options;
    const std::vector<Option> persistent = tree.persistentOptions();
    all.insert(all.end(), persistent.begin(), persistent.end());
    for (BuiltinOption& b : builtinOptions(tree, *v.cmd)) all.push_back(std::move(b.option));
    return all;
}

bool takesFile(const Option& o) { return o.hint == ValueHint::File; }

// Puts spaces only between words, so an empty list gives an empty string, which callers test to
// leave a clause out.
std::string joinedWords(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// Single quotes cannot hold a single quote, so each one closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'. Quoted this way, a key such as 'context
// add|--address' is also matched literally as a case pattern, its bar and space included.
std::string singleQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Builds the arms of several case statements in one pass over the commands, then sets them into a
// fixed script. The script walks the typed words to find the command path, and looks that path up
// in the arms to learn what to offer.
std::string bashScript(const Tree& tree) {
    auto cmds = allCommands(tree);
    std::string values, words, commandArgs, argNames;
    for (const auto& v : cmds) {
        std::string list, opts;
        // Each child word ends in a space, so the argument words can follow directly. For a
        // command without children the list is just those words, as in "bash zsh fish".
        for (const Command* c : visibleChildren(*v.cmd)) list += c->word + " ";
        list += joinedWords(v.cmd->argWords);
        for (const auto& o : optionsOf(tree, v)) {
            // Only long names are offered as candidates; a short name still gets an arm below, so
            // that its value is recognised.
            opts += (opts.empty() ? "--" : " --") + o.longName;
            // With no arm, a Bool option falls through to the default and keeps takes=0, so the
            // word after it is read as a command word and not as its value.
            if (o.kind == OptionKind::Bool) continue;
            // The second entry is empty when the option has no short name, and is then skipped.
            for (const auto& n : {std::string("--") + o.longName, o.shortName ? fmt::format("-{}", o.shortName) : ""}) {
                if (n.empty()) continue;
                // The clause may be left out because the generated function clears values before
                // its case. The script tries file first, then names, then values, so a word list
                // counts only for an option with neither of the others.
                const std::string offered =
                    o.value_words.empty() ? "" : "; values=" + singleQuoted(joinedWords(o.value_words));
                values += fmt::format("            {}) takes=1; file={}; names={}{} ;;\n",
                                      singleQuoted(v.words + "|" + n), takesFile(o) ? 1 : 0, namesKind(o.hint),
                                      offered);
            }
        }
        // Kept apart from the list above, which also holds argument words: after help only command
        // words make sense, so the topic branch offers kids alone.
        std::string kids;
        for (const Command* c : visibleChildren(*v.cmd)) kids += c->word + " ";
        words += fmt::format("        {}) words={}; opts={}; kids={} ;;\n", singleQuoted(v.words), singleQuoted(list),
                             singleQuoted(opts), singleQuoted(kids));
        if (v.cmd->argsAreCommands) commandArgs += singleQuoted(v.words) + "|";
        // These arms run after COMPREPLY has been set from the fixed words, and _vesk_names
        // appends to it, so a command can offer both.
        if (auto kind = namesKind(v.cmd->argNames); !kind.empty())
            argNames += fmt::format("        {}) _vesk_names {} \"$cur\" ;;\n", singleQuoted(v.words), kind);
    }
    if (commandArgs.empty()) commandArgs = "''";  // matches no command: the root takes no command words
    else commandArgs.pop_back();
    // The "path:word" pairs that lead one level down the tree.
    std::string descend;
    // For the root the pair is ':context', for the next level 'context:add'. Typing "context add"
    // therefore takes the path from "" to "context" to "context add", while a word that matches no
    // pair, such as a positional argument, leaves the path where it is.
    for (const auto& v : cmds)
        for (const Command* c : visibleChildren(*v.cmd)) descend += singleQuoted(v.words + ":" + c->word) + "|";
    // A bar left at the end would make the case pattern a syntax error in bash.
    if (!descend.empty()) descend.pop_back();
    // The text is a format string, so each brace meant for bash is doubled, and the plain pairs
    // are filled strictly in the order of the arguments at the end. The pairs and the word arms
    // are each passed twice, once for the help topic and once for the command path. For "vesk
    // context use pr" the path becomes "context use", its fixed words are empty, and its name arm
    // runs the hidden command with "context" and "pr".
    return fmt::format(R"(# bash completion for vesk; load with: source <(vesk completion bash)
_vesk_option_takes_value() {{
    takes=0; file=0; names=; values=
    case "$1|$2" in
{}        *) ;;
    esac
}}

# Names of the head node's objects (kind env, profile, image or node) that
# start with $2, one per line; nothing when the head node does not answer
# within a second. The shell inserts a candidate as it is, so each is quoted
# for it: a name is text, never code to run.
_vesk_names() {{
    local line quoted
    while IFS= read -r line; do
        printf -v quoted '%q' "$line"
        COMPREPLY+=("$quoted")
    done < <(command vesk ${{addr:+--address "$addr"}} {} -- "$1" "$2" 2>/dev/null)
}}

_vesk() {{
    # (not "path": zsh ties that name to PATH, and completion runs vesk)
    local cur="${{COMP_WORDS[COMP_CWORD]}}" cmdpath="" addr="" i w takes file names values words opts kids
    local topic="" in_topic=0
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        w="${{COMP_WORDS[i]}}"
        # The head node named on the line is the one asked for names; bash
        # splits "host:port" at the colon.
        if [[ $w == --address=* ]]; then
            addr="${{w#--address=}}"
        elif [[ $w == --address ]] && ((i + 1 < COMP_CWORD)); then
            addr="${{COMP_WORDS[i+1]}}"
            if [[ ${{COMP_WORDS[i+2]}} == : ]] && ((i + 3 < COMP_CWORD)); then
                addr+=":${{COMP_WORDS[i+3]}}"
                ((i += 2))
            fi
        fi
        if [[ $w == -* ]]; then
            if [[ $w != *=* ]]; then
                _vesk_option_takes_value "$cmdpath" "$w"
                ((takes)) && ((i++))
            fi
            continue
        fi
        # After a command that takes command words (help), the words name a command.
        if ((in_topic)); then
            case "$topic:$w" in
                {}) topic="${{topic:+$topic }}$w" ;;
            esac
            continue
        fi
        case "$cmdpath:$w" in
            {}) cmdpath="${{cmdpath:+$cmdpath }}$w" ;;
        esac
        [[ -n $cmdpath ]] && case "$cmdpath" in {}) in_topic=1 ;; esac
    done
    if ((COMP_CWORD > 1)) && [[ $cur != -* ]]; then
        _vesk_option_takes_value "$cmdpath" "${{COMP_WORDS[COMP_CWORD-1]}}"
        if ((takes)); then
            if ((file)); then
                COMPREPLY=($(compgen -f -- "$cur"))
            elif [[ -n $names ]]; then
                _vesk_names "$names" "$cur"
            elif [[ -n $values ]]; then
                COMPREPLY=($(compgen -W "$values" -- "$cur"))
            fi
            return
        fi
    fi
    if ((in_topic)) && [[ $cur != -* ]]; then
        case "$topic" in
{}        esac
        COMPREPLY=($(compgen -W "$kids" -- "$cur"))
        return
    fi
    case "$cmdpath" in
{}    esac
    [[ $cur == -* ]] && words=$opts
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
    # Names that a command takes as its positional argument.
    [[ $cur == -* ]] || case "$cmdpath" in
{}    esac
}}
complete -F _vesk vesk
)",
                       values, kCompleteNamesWord, descend, descend, commandArgs, words, words, argNames);
}

// The #compdef tag has to be the first line for zsh to pick the file up from its function path.
// bashcompinit then supplies complete and compgen, so the bash script below it has to keep to
// syntax that both shells accept.
std::string zshScript(const Tree& tree) {
    return "#compdef vesk\n# zsh completion for vesk; load with: source <(vesk completion zsh)\n"
           "autoload -U +X bashcompinit && bashcompinit\n" +
           bashScript(tree);
}

std::string fishEscape(const std::string& s) { return singleQuoted(s); }

// Asks the head node named on the line (else by QUARL_ADDRESS) for names of
// one kind; nothing when it does not answer within a second. Fish filters
// them by the word being completed itself.
constexpr const char* kFishNames = R"(function __vesk_names
    set -l tokens (commandline -opc)
    set -l addr
    for i in (seq (count $tokens))
        if test "$tokens[$i]" = --address; and test $i -lt (count $tokens)
            set addr --address $tokens[(math $i + 1)]
        else if string match -q -- '--address=*' $tokens[$i]
            set addr --address (string replace -- '--address=' '' $tokens[$i])
        end
    end
    command vesk $addr {} -- $argv[1] 2>/dev/null
end
)";

// After a command that takes command words (help), the words of the tree,
// level by level.
std::string fishCommandWords(const Tree& tree) {
    // Pairs every command that takes command words with every command in the tree, and prints a
    // line for each pair whose second command has visible children. For help and context the
    // condition is: help seen, context seen, and none of context's children seen yet.
    std::string out;
    for (const auto& taker : allCommands(tree)) {
        if (!taker.cmd->argsAreCommands) continue;
        for (const auto& v : allCommands(tree)) {
            std::string cond = "__fish_seen_subcommand_from " + taker.words;
            std::string seen = v.words;
            // Splits the path at its spaces. "context add" has 11 characters: the first round
            // takes "context" and moves to 8, the second takes "add" and moves to 12, past the
            // end. The root's empty path adds no clause.
            for (std::size_t start = 0; !seen.empty() && start <= seen.size();) {
                std::size_t end = seen.find(' ', start);
                if (end == std::string::npos) end = seen.size();
                cond += "; and __fish_seen_subcommand_from " + seen.substr(start, end - start);
                start = end + 1;
            }
            std::string kids, others;
            for (const Command* c : visibleChildren(*v.cmd)) {
                kids += " " + c->word;
                // At the root the children include help itself, which has already been typed.
                // Listing it under "not seen" would make the condition false every time.
                if (c->word != taker.words) others += " " + c->word;
            }
            if (kids.empty()) continue;
            if (!others.empty()) cond += "; and not __fish_seen_subcommand_from" + others;
            out += fmt::format("complete -c vesk -n {} -a {}\n", fishEscape(cond), fishEscape(kids.substr(1)));
        }
    }
    return out;
}

std::string fishScript(const Tree& tree) {
    // File names are switched off for vesk as a whole here; an option that takes a file switches
    // them on again with -F. Unlike the bash text, the fish function has no braces of its own, so
    // none are doubled.
    std::string out = "# fish completion for vesk; load with: vesk completion fish | source\ncomplete -c vesk -f\n" +
                      fmt::format(fmt::runtime(kFishNames), kCompleteNamesWord);
    for (const auto& v : allCommands(tree)) {
        // The condition: every word of the path seen, and no child of this command yet.
        std::string cond;
        if (v.words.empty()) {
            cond = "__fish_use_subcommand";
        } else {
            // For "context add" this gives "__fish_seen_subcommand_from context; and
            // __fish_seen_subcommand_from add".
            size_t start = 0;
            while (start <= v.words.size()) {
                size_t end = v.words.find(' ', start);
                if (end == std::string::npos) end = v.words.size();
                cond += (cond.empty() ? "" : "; and ") + std::string("__fish_seen_subcommand_from ") +
                        v.words.substr(start, end - start);
                start = end + 1;
            }
            // Without this clause the words of context would still be offered after "vesk context
            // add", since context has been seen there too.
            if (!visibleChildren(*v.cmd).empty()) {
                std::string kids;
                for (const Command* c : visibleChildren(*v.cmd)) kids += " " + c->word;
                cond += "; and not __fish_seen_subcommand_from" + kids;
            }
        }
        for (const Command* c : visibleChildren(*v.cmd))
            out += fmt::format("complete -c vesk -n {} -a {} -d {}\n", fishEscape(cond), c->word,
                               fishEscape(c->shortHelp));
        if (auto pos = joinedWords(v.cmd->argWords); !pos.empty())
            out += fmt::format("complete -c vesk -n {} -a {}\n", fishEscape(cond), fishEscape(pos));
        // The parentheses are a fish command substitution. Being quoted, it does not run when the
        // script is loaded but when fish works out the candidates, so the names are current.
        if (auto kind = namesKind(v.cmd->argNames); !kind.empty())
            out += fmt::format("complete -c vesk -n {} -a {}\n", fishEscape(cond),
                               fishEscape("(__vesk_names " + std::string(kind) + ")"));
        for (const auto& o : optionsOf(tree, v)) {
            std::string line = fmt::format("complete -c vesk -n {} -l {}", fishEscape(cond), o.longName);
            if (o.shortName) line += fmt::format(" -s {}", o.shortName);
            // -r tells fish that the option needs a value; a Bool option gets no such mark, so the
            // word after it is completed on its own.
            if (o.kind != OptionKind::Bool) line += takesFile(o) ? " -r -F" : " -r";
            if (auto kind = namesKind(o.hint); !kind.empty())
                line += " -a " + fishEscape("(__vesk_names " + std::string(kind) + ")");
            else if (!o.value_words.empty())
                line += " -a " + fishEscape(joinedWords(o.value_words));
            out += line + " -d " + fishEscape(o.help) + "\n";
        }
    }
    out += fishCommandWords(tree);
    return out;
}

}  // namespace

// The words returned here are the kinds that the hidden names command compares its first argument
// with, so the two have to change together. An empty result means that no names are to be asked
// for; callers handle File through takesFile instead.
std::string_view namesKind(ValueHint hint) {
    switch (hint) {
        case ValueHint::EnvNames: return "env";
        case ValueHint::ProfileNames: return "profile";
        case ValueHint::ImageNames: return "image";
        case ValueHint::NodeNames: return "node";
        case ValueHint::ContextNames: return "context";
        case ValueHint::None:
        case ValueHint::File: break;
    }
    return "";
}

namespace {

// Pairs a shell's name with its generator. Adding a row to the table below is enough to extend the
// lookup, the accepted argument words and the help and refusal texts, since all of them read it.
struct Shell {
    std::string_view name;
    std::string (*script)(const Tree&);
};

// The shells a script is made for; `vesk completion` takes their names.
constexpr Shell kShells[] = {{"bash", bashScript}, {"zsh", zshScript}, {"fish", fishScript}};

std::vector<std::string> shellNames() {
    std::vector<std::string> names;
    for (const Shell& s : kShells) names.emplace_back(s.name);
    return names;
}

}  // namespace

// The name has to match exactly, case included.
std::optional<std::string> completionScript(const Tree& tree, std::string_view shell) {
    for (const Shell& s : kShells)
        if (s.name == shell) return s.script(tree);
    return std::nullopt;
}

Command completionCommand() {
    return command(Spec<NoOptions>{
        .word = "completion",
        .shortHelp = fmt::format("Print a shell completion script ({})", alternatives(shellNames())),
        .longHelp = "Completion prints a script that teaches the shell vesk's commands, options\n"
                     "and the download names; printing it never contacts the head node. Only\n"
                     "when the value of an option naming an environment, profile, image or node\n"
                     "is completed does the script ask the head node, giving up after a second.",
        .examples = "source <(vesk completion bash)\nvesk completion fish > ~/.config/fish/completions/vesk.fish",
        .argWords = shellNames(),
        .argRefusal = fmt::format("Must specify one shell: {}\n", alternatives(shellNames())),
        // Standard output is what the shell sources: the refusal stays off it.
        .argRefusalToErr = true,
        .needsServer = false,
        .action = [](RunContext& ctx, const NoOptions&) {
            // Needs args[0] to be one of the table's shell names: for any other word
            // completionScript returns nothing, and there would be no value to dereference.
            ctx.out << *completionScript(ctx.tree, ctx.args[0]);
            return 0;
        },
    });
}

}  // namespace vesk::cmd
