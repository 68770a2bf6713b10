// Names chosen by someone who controls the head node, run through every
// output that shows them: completion in each shell, -o name and name0, the
// tables, JSON, YAML, --jq and the error texts. A name is text: it never runs
// as shell code, never reaches a terminal as a control, bidirectional or
// zero-width character, and keeps its bytes wherever the format can carry them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.h"
#include "e2e/json.h"

namespace e2e {
namespace {

struct HostileName {
    std::string label;
    std::string name;
    bool control = false;  ///< holds a control character: cannot be listed one a line
    bool shown = true;     ///< shows as it is on a terminal: offered by completion
};

// Each shell-code name would create a file named "pwned" in the working
// directory of whoever runs it.
const std::vector<HostileName>& hostileNames() {
    static const std::vector<HostileName> names = {
        {"command after semicolon", "zz; touch pwned #"},
        {"command substitution", "qq$(touch pwned)"},
        {"backquotes", "bq`touch pwned`"},
        {"space", "sp ace"},
        {"quotes", "qu'ote\"s"},
        {"glob", "gl*?[a]"},
        {"leading dash", "-rf"},
        {"newline", "nl\nforged", true, false},
        {"escape", "es\x1b[2J", true, false},
        {"tab", "ta\tb", true, false},
        {"C1 CSI", "c1\xc2\x9b" "31m", true, false},
        {"bidi override", "pr\u202eof", false, false},
        {"bidi isolate", "is\u2066x\u2069", false, false},
        {"zero width", "zw\u200b\u200d\ufeff", false, false},
        {"long", "lo" + std::string(100 * 1024, 'n')},
    };
    return names;
}

std::string jsonText(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += {'\\', static_cast<char>(c)};
        else if (c < 0x20) out += fmt::format("\\u{:04x}", c);
        else out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string nodeList(const std::vector<HostileName>& names) {
    std::string json = "[";
    for (const auto& n : names) json += (json.size() > 1 ? "," : "") + std::string(R"({"NodeName":)") + jsonText(n.name) + "}";
    return json + "]";
}

/// The first thing in `bytes` that a terminal would act on or that would
/// hide or reorder text, described; empty when there is none. Line ends and
/// tabs (the JSON indentation) are allowed.
std::string terminalHazard(std::string_view bytes) {
    static const char* const kMarks[] = {"\u202a", "\u202b", "\u202c", "\u202d", "\u202e", "\u2066", "\u2067",
                                         "\u2068", "\u2069", "\u200b", "\u200c", "\u200d", "\u200e", "\u200f",
                                         "\u2060", "\ufeff"};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return fmt::format("control 0x{:02x} at {}", c, i);
        if (c == 0xc2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) < 0xa0 &&
            static_cast<unsigned char>(bytes[i + 1]) >= 0x80)
            return fmt::format("C1 control at {}", i);
        for (const char* mark : kMarks)
            if (bytes.substr(i).starts_with(mark)) return fmt::format("bidi or zero-width mark at {}", i);
    }
    return "";
}

class HostileNames : public SimTest {
protected:
    void serve(const std::vector<HostileName>& names) { sim.putData("nodes", nodeList(names)); }

    std::vector<HostileName> where(bool (*keep)(const HostileName&)) const {
        std::vector<HostileName> out;
        for (const auto& n : hostileNames())
            if (keep(n)) out.push_back(n);
        return out;
    }

    bool pwned() const { return home.exists("pwned"); }
};

TEST_F(HostileNames, NameListsAreSafeToPipe) {
    // Names without controls come out one a line, byte for byte.
    auto listable = where([](const HostileName& n) { return !n.control; });
    serve(listable);
    std::string lines, nulEnded;
    for (const auto& n : listable) {
        lines += n.name + "\n";
        nulEnded += n.name + '\0';
    }
    Outcome plain = run({"node", "-o", "name"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(plain.out == lines) << "the names, nothing else (the plain-HTTP warning is on standard error)";

    // A name that would read as two, or carries a control, fails the listing.
    serve(hostileNames());
    Outcome refused = run({"node", "-o", "name"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("the name \"nl\\nforged\" holds a control character"), std::string::npos) << refused.err;
    EXPECT_EQ(terminalHazard(refused.err), "");

    // NUL-ended names carry every name whole, for xargs -0.
    nulEnded.clear();
    for (const auto& n : hostileNames()) nulEnded += n.name + '\0';
    Outcome zero = run({"node", "-o", "name0"});
    EXPECT_EQ(zero.status, 0) << zero.err;
    EXPECT_TRUE(zero.out == nulEnded);

    // Only a name holding NUL itself cannot be ended by one.
    sim.putData("nodes", R"([{"NodeName":"ok"},{"NodeName":"nu\u0000l"}])");
    Outcome nul = run({"node", "-o", "name0"});
    EXPECT_EQ(nul.status, 1);
    EXPECT_EQ(nul.out, "");
    EXPECT_NE(nul.err.find("the name \"nu\\u0000l\""), std::string::npos) << nul.err;
}

TEST_F(HostileNames, EveryFormatEscapesWhatATerminalWouldActOn) {
    serve(hostileNames());
    for (std::vector<std::string> args : {std::vector<std::string>{"node"},
                                          {"node", "-o", "json"},
                                          {"node", "-o", "yaml"},
                                          {"node", "-o", "table"},
                                          {"node", "-o", "wide"},
                                          {"node", "--jq", "[.[].NodeName | select(length < 99)] | join(\" \") | tonumber"},
                                          {"node", "--jq", "[.[].NodeName | select(length < 99)] | join(\" \") | error"}}) {
        Outcome r = run(args);
        EXPECT_EQ(terminalHazard(r.out), "") << args.back();
        EXPECT_EQ(terminalHazard(r.err), "") << args.back() << ": " << r.err;
    }
    // JSON escapes them, and the values are unchanged.
    Outcome json = run({"node", "-o", "json"});
    ASSERT_EQ(json.status, 0);
    Json doc = Json::parse(json.out);
    ASSERT_EQ(doc.size(), hostileNames().size());
    for (std::size_t i = 0; i < doc.size(); ++i) EXPECT_EQ(doc[i]["NodeName"].str(), hostileNames()[i].name);
    EXPECT_NE(json.out.find(R"("pr\u202eof")"), std::string::npos);
    EXPECT_NE(json.out.find(R"("c1\u009b31m")"), std::string::npos);

    // --jq in a pipe prints raw strings as jq -r does: the values themselves.
    Outcome raw = run({"node", "--jq", ".[1].NodeName, .[11].NodeName"});
    EXPECT_EQ(raw.out, hostileNames()[1].name + "\n" + hostileNames()[11].name + "\n");
}

// The completion scripts of bash (with bash-completion loaded), zsh (through
// its bash-completion layer) and fish offer the names a terminal shows as
// they are, each as one word: what the shell inserts parses back to the name
// and runs nothing.
TEST_F(HostileNames, CompletionInsertsNamesAsWordsInEveryShell) {
    serve(hostileNames());
    std::vector<std::string> expected;
    for (const auto& n : hostileNames())
        if (n.shown && !n.control) expected.push_back(n.name);
    std::sort(expected.begin(), expected.end());
    // The words NUL-ended, in any order (fish sorts its candidates).
    auto offered = [](const std::string& out) {
        std::vector<std::string> words;
        for (std::size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1)
            words.push_back(out.substr(start, end - start));
        std::sort(words.begin(), words.end());
        return words;
    };
    const std::string binDir = std::string(VESK_BIN).substr(0, std::string(VESK_BIN).rfind('/'));
    const std::map<std::string, std::string> env{{"QUARL_ADDRESS", "127.0.0.1"},
                                                 {"QUARL_PORT", std::to_string(sim.port())}};
    for (const std::string shell : {"bash", "zsh", "fish"}) {
        Outcome script = run({"completion", shell});
        ASSERT_EQ(script.status, 0);
        home.writeFile("vesk." + shell, script.out);
    }
    // Each candidate as the shell would insert it, parsed back into words
    // as the shell does when the line runs, and printed NUL-ended.
    const std::string words = R"sh(for r in "${COMPREPLY[@]}"; do eval "w=($r)"; printf '%s\0' "${w[@]}"; done)sh";
    const std::string bash = "source /usr/share/bash-completion/bash_completion\nsource vesk.bash\n"
                             "COMP_WORDS=(vesk node info -n ''); COMP_CWORD=4; _vesk\n" + words;
    const std::string zsh = "autoload -U compinit && compinit -u\nsource ./vesk.zsh\n"
                            "COMP_WORDS=(vesk node info -n ''); COMP_CWORD=4\n"
                            "matches=( ${(f)\"$(compgen -F _vesk -- '')\"} )\n"
                            "for m in \"${matches[@]}\"; do eval \"w=(${(q)${(Q)m}})\"; printf '%s\\0' \"${w[@]}\"; done";
    // (fish also offers the files of the directory; the names carry the option's description)
    const std::string fish = "source vesk.fish\nfor c in (complete -C 'vesk node info -n ')\n"
                             "    string match -q -- '*'\\t'*' $c; and printf '%s\\0' (string split -m1 \\t -- $c)[1]\nend";
    const std::pair<std::string, std::vector<std::string>> shells[] = {
        {"bash", {"--norc", "-c", bash}}, {"zsh", {"-f", "-c", zsh}}, {"fish", {"--no-config", "-c", fish}}};
    for (const auto& [shell, args] : shells) {
        Outcome r = runProgram(shell, {.args = args, .env = env, .home = &home, .path_prepend = {binDir}});
        EXPECT_EQ(r.status, 0) << shell << ": " << r.err;
        EXPECT_TRUE(offered(r.out) == expected) << shell << " offered:\n" << r.out.substr(0, 500);
        EXPECT_FALSE(pwned()) << shell << " ran a name";
    }
}

}  // namespace
}  // namespace e2e
