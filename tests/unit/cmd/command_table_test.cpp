// A command written once into a table shows up in help, completion, the
// manual page and dispatch, with the facts its entry gives.
#include <gtest/gtest.h>

#include <sstream>

#include "cmd/command.h"
#include "cmd/completion.h"
#include "cmd/help.h"
#include "cmd/manpage.h"
#include "fake_process.h"

using namespace vesk::cmd;

namespace {

struct SpinOptions {
    std::string speed = "slow";
    std::string plan;
};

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
    const Command& widget = tree.root.children[0];
    const Command& spin = widget.children[0];

    EXPECT_NE(helpText(tree, {&tree.root, &widget}).find("  spin        Spin a widget\n"), std::string::npos);
    const std::string help = helpText(tree, {&tree.root, &widget, &spin});
    EXPECT_NE(help.find("Examples:\n  prog widget spin fast --speed 3\n"), std::string::npos) << help;
    EXPECT_NE(help.find("-s, --speed string   How fast (default \"slow\")"), std::string::npos) << help;

    const std::string bash = completionScript(tree, "bash").value();
    EXPECT_NE(bash.find("'widget spin') words='fast gentle'; opts='--speed --plan --address --help'"),
              std::string::npos)
        << bash;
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
    EXPECT_EQ(dispatch(tree, {"widget", "spin"}, p.process), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"3|gentle", "slow|"}));
}

}  // namespace
