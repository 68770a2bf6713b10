/*
 * Offers one full-screen dashboard under two command words, one listed in help and one hidden,
 * both built from the same specification. The refresh text is checked while the command line is
 * parsed; runDashboard then turns it into milliseconds and passes it, with the server and the
 * read-only switch, to ui::RunDashboard. A dashboard that cannot run ends as one printed line and
 * exit status 1.
 */
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <chrono>
#include <ostream>

#include "cmd/groups.h"
#include "cmd/root.h"
#include "cmd/tui_action.h"
#include "ui/run.h"

namespace vesk::cmd {
namespace {

struct DashboardOptions {
    std::string refresh = "5s";
    bool readOnly = false;
};

int runDashboard(RunContext& ctx, const DashboardOptions& o) {
    ctx.out.flush();  // the address warning shows before the screen is taken over
    // The option's check has already accepted the text.
    const long refreshMs = parseDurationMs(o.refresh).value_or(5000);
    if (auto ran = ui::RunDashboard(ctx.server, std::chrono::milliseconds(refreshMs), screenOf(ctx.process), o.readOnly);
        !ran) {
        fmt::print(ctx.out, "could not run the dashboard: {}\n", ran.error().text());
        return 1;
    }
    return 0;
}

// Both words share this one specification, so their options, help text and action cannot drift
// apart. Hiding only affects listings and suggestions: the parser matches a child by its word
// alone, so the hidden one still runs.
Command dashboard(std::string word, bool hidden) {
    return command(Spec<DashboardOptions>{
        .word = std::move(word),
        .shortHelp = "Live, full-screen view of nodes, profiles, images and environments",
        .longHelp = "Shows the head node's nodes, profiles, images and environments as tables that refresh on\n"
                    "their own. Filter with / (text in any column, column:text, !text for the others, ~text\n"
                    "for a fuzzy name match); type commands after : (:nodes, :profiles, :images, :envs,\n"
                    ":sort COLUMN, :filter TEXT, :q); sort with s and S; see a row as YAML with Enter. Mark\n"
                    "rows with space or *, remove the node or the marked ones with d (it asks first), add a\n"
                    "node with a. --read-only turns off every change. ? shows every key; q quits.\n"
                    "\"vesk dash\" is the same command.",
        .examples = "vesk dashboard\nvesk dash --refresh 2s\nvesk dashboard --read-only",
        .options = {text("refresh", 0, &DashboardOptions::refresh,
                         "Time between refreshes, such as 2s or 1m; 0 refreshes only on r")
                        .checked([](const std::string& text) -> std::optional<std::string> {
                            // No text means the value is accepted; a returned text becomes the
                            // reason in the parser's error. It uses the same function as
                            // runDashboard, so the two agree on what a duration is.
                            if (parseDurationMs(text)) return std::nullopt;
                            return "expected a duration such as 2s, 1.5m or 500ms, or 0";
                        }),
                    flag("read-only", 0, &DashboardOptions::readOnly,
                         "Hide and refuse every action that changes the server, such as removing a node")},
        .hidden = hidden,
        .action = runDashboard,
    });
}

}  // namespace

Command dashboardCommand() { return dashboard("dashboard", false); }

// The short name, left out of help and completion word lists.
Command dashCommand() { return dashboard("dash", true); }

}  // namespace vesk::cmd
