// `vesk help` and `vesk completion`: both are generated from the command tree.
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <ostream>

#include "cmd/groups.h"
#include "cmd/help.h"
#include "cmd/root.h"

namespace vesk::cmd {
namespace {

struct Visit {
    std::string words;  // below the root, space separated
    const Command* cmd;
};

void walk(const Command& cmd, const std::string& words, std::vector<Visit>& out) {
    out.push_back({words, &cmd});
    for (const auto& c : cmd.children) walk(c, words.empty() ? c.word : words + " " + c.word, out);
}

std::vector<Visit> allCommands() {
    std::vector<Visit> v;
    walk(rootCmd().root, "", v);
    return v;
}

std::vector<Option> optionsOf(const Visit& v) {
    std::vector<Option> all = v.cmd->options;
    const Tree& tree = rootCmd();
    all.insert(all.end(), tree.persistent.begin(), tree.persistent.end());
    all.push_back(Option{.long_name = "help", .short_name = 'h', .kind = OptionKind::Bool, .help = "Show help"});
    if (v.words.empty())
        all.push_back(Option{.long_name = "version", .short_name = 'v', .kind = OptionKind::Bool, .help = "Show the version"});
    return all;
}

// Words that follow a command as its only positional argument.
std::string positionalWords(const std::string& words) {
    if (words == "veltro download") return "lsf slurm";
    if (words == "completion") return "bash zsh fish";
    return "";
}

bool takesFile(const Option& o) { return o.long_name == "path" || o.long_name == "key"; }

std::string singleQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string bashScript() {
    auto cmds = allCommands();
    std::string values, words;
    for (const auto& v : cmds) {
        std::string list, opts;
        for (const auto& c : v.cmd->children) list += c.word + " ";
        list += positionalWords(v.words);
        for (const auto& o : optionsOf(v)) {
            opts += (opts.empty() ? "--" : " --") + o.long_name;
            if (o.kind == OptionKind::Bool) continue;
            for (const auto& n : {std::string("--") + o.long_name, o.short_name ? fmt::format("-{}", o.short_name) : ""}) {
                if (n.empty()) continue;
                values += fmt::format("            {}) takes=1; file={} ;;\n", singleQuoted(v.words + "|" + n),
                                      takesFile(o) ? 1 : 0);
            }
        }
        words += fmt::format("        {}) words={}; opts={} ;;\n", singleQuoted(v.words), singleQuoted(list),
                             singleQuoted(opts));
    }
    // The "path:word" pairs that lead one level down the tree.
    std::string descend;
    for (const auto& v : cmds)
        for (const auto& c : v.cmd->children) descend += singleQuoted(v.words + ":" + c.word) + "|";
    if (!descend.empty()) descend.pop_back();
    return fmt::format(R"(# bash completion for vesk; load with: source <(vesk completion bash)
_vesk_option_takes_value() {{
    takes=0; file=0
    case "$1|$2" in
{}        *) ;;
    esac
}}

_vesk() {{
    local cur="${{COMP_WORDS[COMP_CWORD]}}" path="" i w takes file words opts
    for ((i = 1; i < COMP_CWORD; i++)); do
        w="${{COMP_WORDS[i]}}"
        if [[ $w == -* ]]; then
            if [[ $w != *=* ]]; then
                _vesk_option_takes_value "$path" "$w"
                ((takes)) && ((i++))
            fi
            continue
        fi
        case "$path:$w" in
            {}) path="${{path:+$path }}$w" ;;
        esac
    done
    if ((COMP_CWORD > 1)) && [[ $cur != -* ]]; then
        _vesk_option_takes_value "$path" "${{COMP_WORDS[COMP_CWORD-1]}}"
        if ((takes)); then
            ((file)) && COMPREPLY=($(compgen -f -- "$cur")) || COMPREPLY=()
            return
        fi
    fi
    case "$path" in
{}    esac
    [[ $cur == -* ]] && words=$opts
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
}}
complete -F _vesk vesk
)",
                       values, descend, words);
}

std::string zshScript() {
    return "#compdef vesk\n# zsh completion for vesk; load with: source <(vesk completion zsh)\n"
           "autoload -U +X bashcompinit && bashcompinit\n" +
           bashScript();
}

std::string fishEscape(const std::string& s) { return singleQuoted(s); }

std::string fishScript() {
    std::string out = "# fish completion for vesk; load with: vesk completion fish | source\ncomplete -c vesk -f\n";
    for (const auto& v : allCommands()) {
        // The condition: every word of the path seen, and no child of this command yet.
        std::string cond;
        if (v.words.empty()) {
            cond = "__fish_use_subcommand";
        } else {
            size_t start = 0;
            while (start <= v.words.size()) {
                size_t end = v.words.find(' ', start);
                if (end == std::string::npos) end = v.words.size();
                cond += (cond.empty() ? "" : "; and ") + std::string("__fish_seen_subcommand_from ") +
                        v.words.substr(start, end - start);
                start = end + 1;
            }
            if (!v.cmd->children.empty()) {
                std::string kids;
                for (const auto& c : v.cmd->children) kids += " " + c.word;
                cond += "; and not __fish_seen_subcommand_from" + kids;
            }
        }
        for (const auto& c : v.cmd->children)
            out += fmt::format("complete -c vesk -n {} -a {} -d {}\n", fishEscape(cond), c.word,
                               fishEscape(c.short_help));
        if (auto pos = positionalWords(v.words); !pos.empty())
            out += fmt::format("complete -c vesk -n {} -a {}\n", fishEscape(cond), fishEscape(pos));
        for (const auto& o : optionsOf(v)) {
            std::string line = fmt::format("complete -c vesk -n {} -l {}", fishEscape(cond), o.long_name);
            if (o.short_name) line += fmt::format(" -s {}", o.short_name);
            if (o.kind != OptionKind::Bool) line += takesFile(o) ? " -r -F" : " -r";
            out += line + " -d " + fishEscape(o.help) + "\n";
        }
    }
    return out;
}

}  // namespace

Command helpCommand() {
    return Command{
        .word = "help",
        .short_help = "Help about any command",
        .long_help = "Help provides help for any command in the application.\n"
                     "Simply type vesk help [path to command] for full details.",
        .action = [](Invocation& inv) {
            const Tree& tree = rootCmd();
            CommandPath path{&tree.root};
            for (const auto& word : inv.args) {
                const auto& kids = path.back()->children;
                auto it = std::find_if(kids.begin(), kids.end(), [&](const Command& c) { return c.word == word; });
                if (it == kids.end()) {
                    fmt::print(inv.err, "Unknown help topic \"{}\"\n", word);
                    inv.err << usageText(tree, path) << std::flush;
                    return 1;
                }
                path.push_back(&*it);
            }
            inv.out << helpText(tree, path);
            return 0;
        },
    };
}

Command completionCommand() {
    return Command{
        .word = "completion",
        .short_help = "Print a shell completion script (bash, zsh or fish)",
        .long_help = "Completion prints a script that teaches the shell vesk's commands, options\n"
                     "and the download names. It never contacts the head node.",
        .pre_run = [](Invocation& inv) {
            if (inv.args.size() == 1 && (inv.args[0] == "bash" || inv.args[0] == "zsh" || inv.args[0] == "fish"))
                return true;
            inv.err << "Must specify one shell: bash, zsh or fish\n";
            return false;
        },
        .action = [](Invocation& inv) {
            const std::string& shell = inv.args[0];
            inv.out << (shell == "bash" ? bashScript() : shell == "zsh" ? zshScript() : fishScript());
            return 0;
        },
    };
}

}  // namespace vesk::cmd
