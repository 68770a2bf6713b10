// A command written once into a table shows up in help, completion, the
// manual page and dispatch, with the facts its entry gives.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "cmd/command.h"
#include "cmd/completion.h"
#include "cmd/help.h"
#include "cmd/manpage.h"
#include "fake_process.h"

using namespace vesk::cmd;

namespace {

// The initializers are the option defaults: a run without -s gets "slow", and help and the manual
// page show the same word.
struct SpinOptions {
    std::string speed = "slow";
    std::string plan;
};

// Builds prog, widget and spin, one below the other: a root, a group and a command with an action.
// The action holds a reference to ran, so the caller's vector must outlive the returned tree.
Tree widgetTree(std::vector<std::string>& ran) {
    Command spin = command(Spec<SpinOptions>{
        .word = "spin",
        .shortHelp = "Spin a widget",
        .examples = "prog widget spin fast --speed 3",
        .options = {text("speed", 's', &SpinOptions::speed, "How fast").completes(ValueHint::NodeNames),
                    text("plan", 'p', &SpinOptions::plan, "Plan file").completes(ValueHint::File)},
        .argWords = {"fast", "gentle"},
        .needsServer = false,
        .action = [&ran](RunContext& ctx, const SpinOptions& o) {
            ran.push_back(o.speed + "|" + (ctx.args.empty() ? "" : ctx.args[0]));
            return 0;
        },
    });
    Tree tree;
    tree.root = group("prog", "Root", "", "", listOf(group("widget", "Widgets", "", "", listOf(std::move(spin)))));
    tree.persistent.push_back(text("address", 0, &GlobalOptions::address, "Address"));
    tree.version = "9.9";
    return tree;
}

TEST(CommandTable, ANewCommandAppearsInHelpCompletionManualAndDispatch) {
    std::vector<std::string> ran;
    const Tree tree = widgetTree(ran);
    // These references point into the tree's own child lists, so no children may be added while
    // they are in use.
    const Command& widget = tree.root.children[0];
    const Command& spin = widget.children[0];

    EXPECT_NE(helpText(tree, {&tree.root, &widget}).find("  spin        Spin a widget\n"), std::string::npos);
    const std::string help = helpText(tree, {&tree.root, &widget, &spin});
    EXPECT_NE(help.find("Examples:\n  prog widget spin fast --speed 3\n"), std::string::npos) << help;
    EXPECT_NE(help.find("-s, --speed string   How fast (default \"slow\")"), std::string::npos) << help;

    const std::string bash = completionScript(tree, "bash").value();
    // The command's own options come first, then the tree's --address, then the built-in --help.
    // There is no --version, because the root alone takes it.
    EXPECT_NE(bash.find("'widget spin') words='fast gentle'; opts='--speed --plan --address --help'"),
              std::string::npos)
        << bash;
    // takes=1 marks an option that uses up the next word. The NodeNames hint becomes names=node
    // with file=0, and the File hint becomes file=1 with names left empty.
    EXPECT_NE(bash.find("'widget spin|-s') takes=1; file=0; names=node ;;"), std::string::npos);
    EXPECT_NE(bash.find("'widget spin|--plan') takes=1; file=1; names= ;;"), std::string::npos);
    const std::string fish = completionScript(tree, "fish").value();
    EXPECT_NE(fish.find("-a spin -d 'Spin a widget'"), std::string::npos) << fish;
    EXPECT_NE(fish.find("-l speed -s s -r -a '(__vesk_names node)'"), std::string::npos) << fish;

    const std::string man = manPage(tree);
    EXPECT_NE(man.find(".SS \"widget spin\"\nSpin a widget\n"), std::string::npos) << man;
    EXPECT_NE(man.find("\\-s, \\-\\-speed \\fIVALUE\\fR\nHow fast (default slow)"), std::string::npos) << man;

    FakeProcess p;
    EXPECT_EQ(dispatch(tree, {"widget", "spin", "gentle", "-s", "3"}, p.process), 0) << p.err.str();
    // No -s this time: "slow|fast" in the record shows that the 3 from the run before did not stay
    // behind in the options.
    EXPECT_EQ(dispatch(tree, {"widget", "spin", "fast"}, p.process), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"3|gentle", "slow|fast"}));
}

// How many of the tree's commands offer the option, in each shell's script.
// (The bash script holds its table of commands' words twice.)
std::size_t bashOffers(const std::string& script, const std::string& name) {
    // Whole lines go into a set, so the second copy of a command's line adds nothing, while
    // different commands stay apart because each line carries its command path.
    std::set<std::string> commands;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        const size_t opts = line.find(" opts='");
        if (line.find(") words=") == std::string::npos || opts == std::string::npos) continue;
        // The text found at opts is seven characters long, quote included, so opts + 7 is the
        // first character of the list, which ends at the next quote. The added spaces let the
        // first and last entries match " --name " too, and keep a name from matching the start of
        // a longer one.
        const std::string list = " " + line.substr(opts + 7, line.find('\'', opts + 7) - opts - 7) + " ";
        if (list.find(" --" + name + " ") != std::string::npos) commands.insert(line);
    }
    return commands.size();
}

std::size_t fishOffers(const std::string& script, const Option& o) {
    const std::string option = fmt::format(" -l {} -s {} ", o.longName, o.shortName);
    std::size_t commands = 0;
    // Each hit counts as one command, which holds while the script names an option once per
    // command. Resuming at at + 1 keeps the same hit from being found again.
    for (size_t at = script.find(option); at != std::string::npos; at = script.find(option, at + 1)) ++commands;
    return commands;
}

// The built-in switches are declared once; help, the manual page and both
// kinds of completion script list each of them just where dispatch takes it
// (--version on the root alone), so a switch added to the declaration
// reaches every listing or this fails.
TEST(CommandTable, BuiltinSwitchesAreListedWhereverDispatchTakesThem) {
    std::vector<std::string> ran;
    const Tree tree = widgetTree(ran);
    const Command& widget = tree.root.children[0];
    const auto atRoot = builtinOptions(tree, tree.root);
    const auto below = builtinOptions(tree, widget);
    // These counts fix the number of built-in switches, so whoever adds one has to change them
    // here as well.
    ASSERT_EQ(atRoot.size(), 2u);
    ASSERT_EQ(below.size(), 1u);

    const std::string rootHelp = helpText(tree, {&tree.root});
    const std::string widgetHelp = helpText(tree, {&tree.root, &widget});
    const std::string bash = completionScript(tree, "bash").value();
    const std::string fish = completionScript(tree, "fish").value();
    const std::string man = manPage(tree);
    for (const BuiltinOption& b : atRoot) {
        const Option& o = b.option;
        // A switch that widget takes too is expected on every command; one found at the root alone
        // is expected nowhere else.
        const bool everywhere = std::ranges::any_of(below, [&](const BuiltinOption& x) { return x.which == b.which; });
        const std::string names = fmt::format("-{}, --{}", o.shortName, o.longName);
        EXPECT_NE(rootHelp.find(names), std::string::npos) << rootHelp;
        EXPECT_EQ(widgetHelp.find(names) != std::string::npos, everywhere) << widgetHelp;
        // The tree has three commands, the root, widget and spin, so a switch taken everywhere is
        // offered three times and a root-only one once.
        EXPECT_EQ(bashOffers(bash, o.longName), everywhere ? 3u : 1u) << o.longName << "\n" << bash;
        EXPECT_EQ(fishOffers(fish, o), everywhere ? 3u : 1u) << o.longName << "\n" << fish;
        EXPECT_NE(man.find(fmt::format(".B \\-{}, \\-\\-{}\n", o.shortName, o.longName)), std::string::npos) << man;

        for (const std::string& given : {"--" + o.longName, fmt::format("-{}", o.shortName)}) {
            FakeProcess p;
            auto& out = p.out;
            auto& err = p.err;
            EXPECT_EQ(dispatch(tree, {given}, p.process), 0) << given << err.str();
            EXPECT_FALSE(out.str().empty()) << given;
            EXPECT_EQ(dispatch(tree, {"widget", given}, p.process), everywhere ? 0 : 1) << given;
        }
    }
}

// A command with fixed argument words takes exactly one of them; anything
// else prints the refusal, exactly, on the stream the entry names, and
// nothing of the command runs.
TEST(CommandTable, ArgumentWordsAreTheOnlyArgumentsTaken) {
    std::vector<std::string> ran;
    Tree tree = widgetTree(ran);
    // pick sets no refusal text, so the message is built from its words: three give "one of" with
    // a comma and "or", where spin's two give "either" and "or".
    tree.root.children.push_back(command(Spec<NoOptions>{
        .word = "pick",
        .argWords = {"red", "green", "blue"},
        .needsServer = false,
        .action = [&ran](RunContext& ctx, const NoOptions&) {
            ran.push_back(ctx.args[0]);
            return 0;
        },
    }));
    // paint brings its own refusal and sends it to standard error. Its pre-run step writes to ran,
    // so the empty record checked below proves that the words are checked before pre-run, not just
    // before the action.
    tree.root.children.push_back(command(Spec<NoOptions>{
        .word = "paint",
        .argWords = {"oil"},
        .argRefusal = "Must specify the paint: oil\n",
        .argRefusalToErr = true,
        .needsServer = false,
        .preRun = [&ran](RunContext&, const NoOptions&) {
            ran.push_back("paint pre-run");
            return true;
        },
        .action = [](RunContext&, const NoOptions&) { return 0; },
    }));
    const std::string spinRefusal = "Must specify either \"fast\" or \"gentle\"\n";
    const std::string pickRefusal = "Must specify one of \"red\", \"green\" or \"blue\"\n";
    const std::string paintRefusal = "Must specify the paint: oil\n";
    // After "--" everything is an argument, so "-s" there is refused as a word and not reported as
    // an option without its value. Case counts as well: FAST is not fast.
    struct {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"widget", "spin"}, spinRefusal, ""},
        {{"widget", "spin", "FAST"}, spinRefusal, ""},
        {{"widget", "spin", "fast", "gentle"}, spinRefusal, ""},
        {{"widget", "spin", "--", "-s"}, spinRefusal, ""},
        {{"pick", "purple"}, pickRefusal, ""},
        {{"pick"}, pickRefusal, ""},
        {{"paint"}, "", paintRefusal},
        {{"paint", "oil", "oil"}, "", paintRefusal},
    };
    for (const auto& c : cases) {
        FakeProcess p;
        auto& out = p.out;
        auto& err = p.err;
        EXPECT_EQ(dispatch(tree, c.args, p.process), 1) << c.args.back();
        EXPECT_EQ(out.str(), c.out) << c.args.back();
        EXPECT_EQ(err.str(), c.err) << c.args.back();
    }
    // ran.front() is evaluated only if the check fails, and then ran has an element; calling it on
    // an empty vector would be undefined.
    EXPECT_TRUE(ran.empty()) << ran.front();

    FakeProcess p;
    EXPECT_EQ(dispatch(tree, {"pick", "green"}, p.process), 0) << p.err.str();
    EXPECT_EQ(ran, std::vector<std::string>{"green"});
}

}  // namespace
