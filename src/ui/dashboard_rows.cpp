/*
 * Fetches one tab's records from the backend, decodes them and lays them out as table rows; it
 * also fetches the YAML text of a single node. FetchRows picks the request and the record type.
 * The four row builders each pass their own column list to one shared template, which fills a flat
 * list of cell texts and merges it with the tab's previous rows. Failures to fetch or decode come
 * back as errors in the result. Nothing is stored between calls: the time and the previous rows
 * are both handed in.
 */
#include "ui/dashboard_rows.h"

#include <fmt/format.h>

#include "quarl/codec.h"
#include "quarl/record_columns.h"
#include "ui/detail_text.h"

namespace ui {
namespace {

// A tab's columns: the record's columns, the wide ones included (the table
// leaves out, from the right, those the window has no room for).
template <class Record>
std::vector<tui::TableColumn> tableColumns(std::span<const quarl::RecordColumn<Record>> columns) {
    std::vector<tui::TableColumn> out;
    out.reserve(columns.size());
    for (const auto& c : columns) {
        tui::TableColumn column{.Title = std::string(c.header), .MinWidth = c.minWidth, .MaxWidth = c.maxWidth,
                                .Numeric = c.kind == quarl::CellKind::Number};
        // A countsFrom of 0 or more is handed to the table as the column to sort by. A negative
        // one means there is no such column, and the age is then only left out of the comparison.
        if (c.kind == quarl::CellKind::Age && c.countsFrom >= 0) {
            // An age is ordered by the time it counts from, newest first, and
            // changes on its own: it does not mark a row as changed.
            column.SortBy = c.countsFrom;
            // A later start is a smaller age, so the order of start times is turned round: seen at
            // 13:00, a start at 12:00 (1h) comes before one at 10:00 (3h).
            column.SortReversed = true;
            column.Compared = false;
        } else if (c.kind == quarl::CellKind::Age) {
            column.Compared = false;
        }
        out.push_back(std::move(column));
    }
    return out;
}

// The record as -y prints it, durations also in a person's units.
template <class Record>
std::string detailOf(const Record& record) {
    // A record that cannot be written gets the error as its detail text, so it does not cost the
    // tab its other rows.
    auto yaml = quarl::writeYaml(record);
    return yaml ? WithReadableDurations(*yaml) : "Failed to write the record: " + yaml.error().text();
}

// Rows of records in their shared columns; `withDetails` keeps each record's
// text for the detail pane (nodes fetch theirs when asked).
template <class Record>
tui::TableRowsPtr recordRows(std::span<const quarl::RecordColumn<Record>> columns,
                             const quarl::Vector<Record>& records, Clock::time_point now, bool withDetails,
                             const tui::TableRows* previous) {
    // Cells lie row after row in one flat list: with 3 columns, record 2 (from 0) has its column 1
    // at 2 * 3 + 1 = 7. The columns given to MergeRows must therefore be the ones the cells were
    // made from, in the same order.
    std::vector<std::string> texts;
    std::vector<std::string> details;
    texts.reserve(records.size() * columns.size());
    if (withDetails) details.reserve(records.size());
    // One maker serves all cells, so the ages of a refresh count to the same moment, cut to whole
    // seconds: 12:00:05.900 becomes 12:00:05.
    quarl::CellMaker maker(std::chrono::floor<std::chrono::seconds>(now));
    for (const Record& r : records) {
        for (const auto& c : columns) texts.emplace_back(c.value(r, maker));
        if (withDetails) details.push_back(detailOf(r));
    }
    return tui::MergeRows(tableColumns(columns), std::move(texts), std::move(details), previous);
}

// The path shared by the tabs whose records come inside a JSON wrapper. Either failure returns
// before `rows` is called, and `rows` runs before this returns, so callers may pass a lambda that
// captures by reference.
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

// Indexed by the enum's value, so the order here must follow DashTab.
std::string_view TabTitle(DashTab tab) {
    static constexpr std::string_view titles[] = {"Nodes", "Profiles", "Images", "Environments"};
    return titles[static_cast<int>(tab)];
}

// Follows the same order as the titles; a new tab needs an entry in both arrays and a case in
// FetchRows.
std::string_view RowNoun(DashTab tab) {
    static constexpr std::string_view nouns[] = {"node", "profile", "image", "environment"};
    return nouns[static_cast<int>(tab)];
}

tui::TableRowsPtr NodeRows(const quarl::Vector<quarl::NodeSimpleInfo>& nodes, Clock::time_point now,
                           const tui::TableRows* previous) {
    return recordRows(quarl::nodeColumns(), nodes, now, false, previous);
}

tui::TableRowsPtr ProfileRows(const quarl::Vector<quarl::Profile>& profiles, Clock::time_point now,
                              const tui::TableRows* previous) {
    return recordRows(quarl::profileColumns(), profiles, now, true, previous);
}

tui::TableRowsPtr ImageRows(const quarl::Vector<quarl::Image>& images, Clock::time_point now,
                            const tui::TableRows* previous) {
    return recordRows(quarl::imageColumns(), images, now, true, previous);
}

tui::TableRowsPtr EnvironmentRows(const quarl::Vector<quarl::Environment>& envs, Clock::time_point now,
                                  const tui::TableRows* previous) {
    return recordRows(quarl::environmentColumns(), envs, now, true, previous);
}

// `previous` is a plain pointer that is passed on to the row builders, so the caller must keep
// those rows alive until this returns.
quarl::Result<tui::TableRowsPtr> FetchRows(DashTab tab, const Backend& backend, const quarl::Server& server,
                                           Clock::time_point now, const tui::TableRows* previous) {
    switch (tab) {
        case DashTab::Nodes: {
            auto nodes = backend.GetNodes(server);
            if (!nodes) return std::unexpected(nodes.error());
            // An answer without a node list counts as zero nodes, not as a failure; the other tabs
            // treat a missing list the same way.
            return NodeRows(nodes->value_or(quarl::Vector<quarl::NodeSimpleInfo>{}), now, previous);
        }
        case DashTab::Profiles:
            return fetchResource<quarl::Profiles>(backend, server, "profiles", [&](const quarl::Profiles& p) {
                return ProfileRows(p.Profiles.value_or(quarl::Vector<quarl::Profile>{}), now, previous);
            });
        case DashTab::Images:
            return fetchResource<quarl::Images>(backend, server, "images", [&](const quarl::Images& i) {
                return ImageRows(i.Images.value_or(quarl::Vector<quarl::Image>{}), now, previous);
            });
        case DashTab::Environments:
            return fetchResource<quarl::Environments>(backend, server, "envs", [&](const quarl::Environments& e) {
                return EnvironmentRows(e.Environments.value_or(quarl::Vector<quarl::Environment>{}), now, previous);
            });
    }
    // Reached only when `tab` holds a value outside the enum, as each case above returns.
    return quarl::fail("unknown tab");
}

quarl::Result<std::string> FetchNodeDetail(const Backend& backend, const quarl::Server& server,
                                           const std::string& name) {
    auto info = backend.GetDetailedNodeInfo(server, name);
    if (!info) return std::unexpected(info.error());
    // Unlike in detailOf, a failed write is returned as an error: this text is the whole answer,
    // not one row among many.
    auto yaml = quarl::writeYaml(*info);
    if (!yaml) return std::unexpected(yaml.error());
    return WithReadableDurations(*yaml);
}

}  // namespace ui
