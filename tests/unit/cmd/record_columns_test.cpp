// The command line's tables and the dashboard's tabs read each kind of record
// under the same headers, with the same texts in the cells (ages included).
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/record_tables.h"
#include "ui/dashboard_rows.h"

namespace {

using namespace std::chrono_literals;

// 2026-12-18T10:00:00Z; the fixtures were made two and a half years before.
const std::chrono::sys_seconds kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + 10h;

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The CLI's lines, each cut into its cells (no fixture cell holds a blank).
std::vector<std::vector<std::string>> cliLines(const vesk::cmd::Table& t) {
    std::istringstream in(t.render({}));
    std::vector<std::vector<std::string>> out;
    for (std::string line; std::getline(in, line);) out.push_back(words(line));
    return out;
}

// The dashboard's header and rows, an empty cell shown as the CLI shows it.
std::vector<std::vector<std::string>> dashboardLines(const tui::TableRows& rows) {
    std::vector<std::vector<std::string>> out(1);
    for (const auto& c : rows.Columns()) out[0].push_back(c.Title);
    for (int r = 0; r < rows.Size(); ++r) {
        out.emplace_back();
        for (int c = 0; c < rows.ColumnCount(); ++c) {
            std::string cell(rows.Cell(r, c));
            out.back().push_back(cell.empty() ? "-" : cell);
        }
    }
    return out;
}

std::vector<std::vector<std::string>> narrowed(std::vector<std::vector<std::string>> lines, std::size_t columns) {
    for (auto& l : lines) l.resize(std::min(l.size(), columns));
    return lines;
}

TEST(RecordColumns, TheCommandLineAndTheDashboardShowTheSameHeadersAndCells) {
    const quarl::Vector<quarl::NodeSimpleInfo> nodes = {
        {"n1", "gpu", "2024-06-01T21:30:00Z"}, {"n2", "", "2026-12-18T06:55:00Z"}, {"n3", "cpu", "not-a-time"}};
    quarl::Environment env;
    env.EnvName = "prod";
    env.Type = "slurm";
    env.HeadAddress = "10.0.0.1";
    env.Pools = quarl::Vector<quarl::Pool>(2);
    (*env.Pools)[0].PoolName = "a";
    (*env.Pools)[1].PoolName = "b";
    env.Slurm.PartitionName = "batch";
    quarl::Profile profile;
    profile.ProfileName = "small";
    profile.Status = "ready";
    profile.Region = "north-1";
    profile.ModifiedTime = {.year = 2026, .month = 12, .day = 15, .hour = 6};
    profile.Worker.InstanceTypes = quarl::Vector<std::string>{"m5", "c5"};
    quarl::Image image;
    image.Name = "rocky";
    image.Type = "vm";
    image.VolumeSize = 8;
    image.Sum = "abc123";

    const auto now = std::chrono::system_clock::time_point(kNow);
    struct Case {
        std::string kind;
        std::vector<std::vector<std::string>> cli, cliWide, dashboard;
    } cases[] = {
        {"nodes", cliLines(vesk::cmd::recordTable(quarl::List<quarl::NodeSimpleInfo>(nodes), false, kNow)),
         cliLines(vesk::cmd::recordTable(quarl::List<quarl::NodeSimpleInfo>(nodes), true, kNow)),
         dashboardLines(*ui::NodeRows(nodes, now, nullptr))},
        {"environments", cliLines(vesk::cmd::recordTable(env, false, kNow)),
         cliLines(vesk::cmd::recordTable(env, true, kNow)), dashboardLines(*ui::EnvironmentRows({env}, now, nullptr))},
        {"profiles", cliLines(vesk::cmd::recordTable(profile, false, kNow)),
         cliLines(vesk::cmd::recordTable(profile, true, kNow)), dashboardLines(*ui::ProfileRows({profile}, now, nullptr))},
        {"images", cliLines(vesk::cmd::recordTable(image, false, kNow)),
         cliLines(vesk::cmd::recordTable(image, true, kNow)), dashboardLines(*ui::ImageRows({image}, now, nullptr))},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.cli.empty()) << c.kind;
        EXPECT_EQ(c.cliWide, c.dashboard) << c.kind << ": the dashboard shows the wide table";
        EXPECT_EQ(c.cli, narrowed(c.dashboard, c.cli[0].size())) << c.kind << ": the table is the wide one's start";
    }
    // One age format in both: years alone, shorter spans in two units.
    EXPECT_EQ(cases[0].dashboard[1][2], "2y");
    EXPECT_EQ(cases[0].dashboard[2][2], "3h5m");
    EXPECT_EQ(cases[0].dashboard[3][2], "-");
    EXPECT_EQ(cases[2].dashboard[1][4], "3d4h");
}

}  // namespace
