#include "ui/dashboard_rows.h"

#include <fmt/format.h>

#include "quarl/codec.h"
#include "quarl/codec_time.h"

namespace ui {
namespace {

using tui::TableColumn;

std::vector<TableColumn> nodeColumns() {
    return {
        {.Title = "NAME", .MinWidth = 8, .MaxWidth = 40},
        {.Title = "POOL", .MinWidth = 6, .MaxWidth = 24},
        {.Title = "LAUNCHED", .MinWidth = 8, .MaxWidth = 25},
        {.Title = "AGE", .MinWidth = 5, .MaxWidth = 6, .SortBy = 2, .SortReversed = true, .Compared = false},
    };
}

std::vector<TableColumn> profileColumns() {
    return {
        {.Title = "NAME", .MinWidth = 8, .MaxWidth = 40},
        {.Title = "REGION", .MinWidth = 6, .MaxWidth = 16},
        {.Title = "ZONE", .MinWidth = 6, .MaxWidth = 16},
        {.Title = "STATUS", .MinWidth = 6, .MaxWidth = 16},
        {.Title = "DESCRIPTION", .MinWidth = 6, .MaxWidth = 60},
    };
}

std::vector<TableColumn> imageColumns() {
    return {
        {.Title = "NAME", .MinWidth = 8, .MaxWidth = 40},
        {.Title = "TYPE", .MinWidth = 4, .MaxWidth = 12},
        {.Title = "ARCH", .MinWidth = 4, .MaxWidth = 10},
        {.Title = "PLATFORM", .MinWidth = 6, .MaxWidth = 12},
        {.Title = "IMAGE ID", .MinWidth = 6, .MaxWidth = 24},
        {.Title = "SIZE", .MinWidth = 4, .MaxWidth = 8, .Numeric = true},
    };
}

std::vector<TableColumn> environmentColumns() {
    return {
        {.Title = "NAME", .MinWidth = 8, .MaxWidth = 40},
        {.Title = "TYPE", .MinWidth = 4, .MaxWidth = 12},
        {.Title = "HEAD ADDRESS", .MinWidth = 6, .MaxWidth = 24},
        {.Title = "POOLS", .MinWidth = 5, .MaxWidth = 7, .Numeric = true},
        {.Title = "DESCRIPTION", .MinWidth = 6, .MaxWidth = 60},
    };
}

template <class Record>
std::string detailOf(const Record& record) {
    auto json = quarl::writeJson(record, quarl::JsonStyle::FourSpaces);
    return json ? *json : "Failed to write the record: " + json.error().text();
}

template <class Record, class Cells>
tui::TableRowsPtr recordRows(std::vector<TableColumn> columns, const quarl::Vector<Record>& records, Cells cells,
                             const tui::TableRows* previous) {
    std::vector<std::string> texts;
    std::vector<std::string> details;
    texts.reserve(records.size() * columns.size());
    details.reserve(records.size());
    for (const Record& r : records) {
        for (std::string& cell : cells(r)) texts.push_back(std::move(cell));
        details.push_back(detailOf(r));
    }
    return tui::MergeRows(std::move(columns), std::move(texts), std::move(details), previous);
}

template <class Wrapper, class Rows>
quarl::Result<tui::TableRowsPtr> fetchResource(const Backend& backend, const quarl::Server& server,
                                               const std::string& type, Rows rows) {
    auto body = backend.GetResource(server, type, "");
    if (!body) return std::unexpected(body.error());
    Wrapper wrapper;
    if (auto read = quarl::readJsonFirst(*body, wrapper); !read) return std::unexpected(read.error());
    return rows(wrapper);
}

}  // namespace

std::string_view TabTitle(DashTab tab) {
    static constexpr std::string_view titles[] = {"Nodes", "Profiles", "Images", "Environments"};
    return titles[static_cast<int>(tab)];
}

std::string_view RowNoun(DashTab tab) {
    static constexpr std::string_view nouns[] = {"node", "profile", "image", "environment"};
    return nouns[static_cast<int>(tab)];
}

std::string Age(std::string_view launchTime, Clock::time_point now) {
    auto t = quarl::parseRfc3339(launchTime);
    if (!t || t->year < 1 || t->year > 9999) return "-";
    using namespace std::chrono;
    const sys_days day = year_month_day{year{static_cast<int>(t->year)}, month{static_cast<unsigned>(t->month)},
                                        std::chrono::day{static_cast<unsigned>(t->day)}};
    const sys_seconds at = day + hours{t->hour} + minutes{t->minute} + seconds{t->second} - seconds{t->offset};
    const long long s = duration_cast<seconds>(now - at).count();
    if (s < 0) return "-";
    if (s < 60) return fmt::format("{}s", s);
    if (s < 3600) return fmt::format("{}m", s / 60);
    if (s < 86400) return fmt::format("{}h", s / 3600);
    if (s < 365LL * 86400) return fmt::format("{}d", s / 86400);
    return fmt::format("{}y", s / (365LL * 86400));
}

tui::TableRowsPtr NodeRows(const quarl::Vector<quarl::NodeSimpleInfo>& nodes, Clock::time_point now,
                           const tui::TableRows* previous) {
    std::vector<std::string> cells;
    cells.reserve(nodes.size() * 4);
    for (const quarl::NodeSimpleInfo& n : nodes) {
        cells.push_back(n.NodeName);
        cells.push_back(n.PoolName);
        cells.push_back(n.LaunchTime);
        cells.push_back(Age(n.LaunchTime, now));
    }
    return tui::MergeRows(nodeColumns(), std::move(cells), {}, previous);
}

tui::TableRowsPtr ProfileRows(const quarl::Vector<quarl::Profile>& profiles, const tui::TableRows* previous) {
    return recordRows(profileColumns(), profiles, [](const quarl::Profile& p) {
        return std::vector<std::string>{p.ProfileName, p.Region, p.AvailabilityZone, p.Status, p.Description};
    }, previous);
}

tui::TableRowsPtr ImageRows(const quarl::Vector<quarl::Image>& images, const tui::TableRows* previous) {
    return recordRows(imageColumns(), images, [](const quarl::Image& i) {
        return std::vector<std::string>{i.Name, i.Type, i.Architecture, i.Platform, i.ImageId,
                                        std::to_string(i.VolumeSize)};
    }, previous);
}

tui::TableRowsPtr EnvironmentRows(const quarl::Vector<quarl::Environment>& envs, const tui::TableRows* previous) {
    return recordRows(environmentColumns(), envs, [](const quarl::Environment& e) {
        return std::vector<std::string>{e.EnvName, e.Type, e.HeadAddress,
                                        std::to_string(e.Pools ? e.Pools->size() : 0), e.Description};
    }, previous);
}

quarl::Result<tui::TableRowsPtr> FetchRows(DashTab tab, const Backend& backend, const quarl::Server& server,
                                           Clock::time_point now, const tui::TableRows* previous) {
    switch (tab) {
        case DashTab::Nodes: {
            auto nodes = backend.GetNodes(server);
            if (!nodes) return std::unexpected(nodes.error());
            return NodeRows(nodes->value_or(quarl::Vector<quarl::NodeSimpleInfo>{}), now, previous);
        }
        case DashTab::Profiles:
            return fetchResource<quarl::Profiles>(backend, server, "profiles", [&](const quarl::Profiles& p) {
                return ProfileRows(p.Profiles.value_or(quarl::Vector<quarl::Profile>{}), previous);
            });
        case DashTab::Images:
            return fetchResource<quarl::Images>(backend, server, "images", [&](const quarl::Images& i) {
                return ImageRows(i.Images.value_or(quarl::Vector<quarl::Image>{}), previous);
            });
        case DashTab::Environments:
            return fetchResource<quarl::Environments>(backend, server, "envs", [&](const quarl::Environments& e) {
                return EnvironmentRows(e.Environments.value_or(quarl::Vector<quarl::Environment>{}), previous);
            });
    }
    return quarl::fail("unknown tab");
}

quarl::Result<std::string> FetchNodeDetail(const Backend& backend, const quarl::Server& server,
                                           const std::string& name) {
    auto info = backend.GetDetailedNodeInfo(server, name);
    if (!info) return std::unexpected(info.error());
    auto json = quarl::writeJson(*info, quarl::JsonStyle::FourSpaces);
    if (!json) return std::unexpected(json.error());
    return *json;
}

}  // namespace ui
