#include <fmt/format.h>
#include <fmt/ostream.h>

#include <ostream>

#include "cmd/groups.h"
#include "cmd/root.h"
#include "ui/dashboard.h"

namespace vesk::cmd {
namespace {

std::string refreshFlag = "5s";

int runDashboard(Invocation& inv) {
    setBaseAddress(inv.out);
    inv.out.flush();  // the address warning shows before the screen is taken over
    // The option's check has already accepted the text.
    const long refreshMs = parseDurationMs(refreshFlag).value_or(5000);
    if (auto ran = ui::RunDashboard(server, std::chrono::milliseconds(refreshMs)); !ran) {
        fmt::print(inv.out, "could not run the dashboard: {}\n", ran.error().text());
        return 1;
    }
    return 0;
}

Command dashboard(std::string word, bool hidden) {
    return Command{
        .word = std::move(word),
        .short_help = "Live, full-screen view of nodes, profiles, images and environments",
        .long_help = "Shows the head node's nodes, profiles, images and environments as tables that refresh on "
                     "their own. Filter with /, sort with s and S, see a row's details with Enter, remove a node "
                     "with d (it asks first). ? shows every key; q quits. \"vesk dash\" is the same command.",
        .options = listOf(Option{.long_name = "refresh",
                                 .target = &refreshFlag,
                                 .default_value = "5s",
                                 .help = "Time between refreshes, such as 2s or 1m; 0 refreshes only on r",
                                 .check = [](const std::string& text) -> std::optional<std::string> {
                                     if (parseDurationMs(text)) return std::nullopt;
                                     return "expected a duration such as 2s, 1.5m or 500ms, or 0";
                                 }}),
        .action = runDashboard,
        .examples = "vesk dashboard\nvesk dash --refresh 2s",
        .hidden = hidden,
    };
}

}  // namespace

Command dashboardCommand() { return dashboard("dashboard", false); }

// The short name, left out of help and completion word lists.
Command dashCommand() { return dashboard("dash", true); }

}  // namespace vesk::cmd
