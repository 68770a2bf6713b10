/*
 * Builds a roff page in a single string: fixed headings, then the global and built-in options,
 * then a section for each command that can run and is not hidden. describe walks the tree depth
 * first and appends to the string manPage has begun. Names, help and examples from the tree pass
 * through roff or lines before they are joined to roff requests, so their text is printed instead
 * of being read as markup.
 */
#include "cmd/manpage.h"

#include <fmt/format.h>

#include "cmd/root.h"

namespace vesk::cmd {
namespace {

// Escapes text for roff: backslashes, and a leading dot or quote.
std::string roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // The \& prints nothing, but it keeps the dot or quote from being the first character,
        // where roff would read a request. For example, ".a-b" becomes "\&.a\-b".
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

// Help texts are written as lines; roff would fill them into one paragraph
// and run a line without final punctuation into the next sentence.
std::string lines(const std::string& text) {
    std::string out;
    // Escaping has to come first: a .br added before it would get its own dot escaped and be
    // printed as text. "a\n.b" becomes "a\n.br\n\&.b".
    for (char c : roff(text)) out += c == '\n' ? std::string("\n.br\n") : std::string(1, c);
    return out;
}

// One option as a tagged paragraph: a switch shows no value placeholder, and
// a default is shown only when it says something.
std::string optionEntry(const Option& o) {
    std::string names = o.shortName ? fmt::format("\\-{}, \\-\\-{}", o.shortName, roff(o.longName))
                                     : fmt::format("\\-\\-{}", roff(o.longName));
    if (o.kind != OptionKind::Bool) names += o.kind == OptionKind::Int ? " \\fIN\\fR" : " \\fIVALUE\\fR";
    std::string out = fmt::format(".TP\n.B {}\n{}", names, roff(o.help));
    if (o.required) out += " (required)";
    // A default of "4" adds " (default 4)" to the help line, while an empty, "false" or "0"
    // default adds nothing.
    if (!o.defaultValue.empty() && o.defaultValue != "false" && o.defaultValue != "0")
        out += fmt::format(" (default {})", roff(o.defaultValue));
    return out + "\n";
}

// `words` is the path typed so far, such as "node info". It is empty for the root, which therefore
// gets no section of its own. A command without an action gets no section either, but its children
// are still visited.
void describe(std::string& out, const Command& cmd, const std::string& words) {
    if (cmd.hasAction() && !words.empty()) {
        out += fmt::format(".SS \"{}\"\n{}\n", roff(words), lines(cmd.longHelp.empty() ? cmd.shortHelp : cmd.longHelp));
        for (const auto& o : cmd.options) out += optionEntry(o);
        // With filling off between .nf and .fi, the examples keep their line breaks, so they need
        // roff but not lines.
        if (!cmd.examples.empty()) out += fmt::format(".PP\nExamples:\n.nf\n{}\n.fi\n", roff(cmd.examples));
    }
    // Skipping a hidden command also leaves out everything below it.
    for (const auto& c : cmd.children)
        if (!c.hidden) describe(out, c, words.empty() ? c.word : words + " " + c.word);
}

}  // namespace

std::string manPage() { return manPage(rootCmd()); }

std::string manPage(const Tree& tree) {
    std::string out = fmt::format(
        ".TH VESK 1 \"\" \"vesk {}\" \"User Commands\"\n"
        ".SH NAME\nvesk \\- {}\n"
        ".SH SYNOPSIS\n.B vesk\n[\\fICOMMAND\\fR] [\\fIOPTIONS\\fR]\n"
        ".SH DESCRIPTION\n{}\n"
        ".SH GLOBAL OPTIONS\n",
        tree.version, roff(tree.root.shortHelp), lines(tree.root.longHelp));
    for (const auto& o : tree.persistentOptions()) out += optionEntry(o);
    for (const BuiltinOption& b : builtinOptions(tree, tree.root)) out += optionEntry(b.option);
    out += ".SH COMMANDS\n";
    describe(out, tree.root, "");
    out += ".SH ENVIRONMENT\n"
           ".TP\n.B QUARL_ADDRESS\nThe head node's host, when \\-\\-address is not given.\n"
           ".TP\n.B QUARL_PORT\nThe head node's port for plain HTTP, when \\-\\-address names none.\n"
           ".SH FILES\n"
           ".TP\n.I ~/.vesk/BrenmoorClient.pem, ~/.vesk/BrenmoorRootCA.crt\n"
           "Client certificate with its key, and the CA that signs the head node's certificate.\n"
           "When the client file is present, vesk speaks HTTPS with mutual TLS on port 443.\n"
           ".TP\n.I /etc/ssl/certs/BrenmoorClient.pem, /etc/ssl/certs/BrenmoorRootCA.crt\n"
           "The same, for every user without files of their own.\n"
           ".SH EXIT STATUS\n0 on success, 1 on any failure.\n";
    return out;
}

}  // namespace vesk::cmd
