#pragma once
// The dashboard's tables: which columns each tab shows, and the server's
// records turned into rows. Cells hold the server's text as it came; the
// table escapes control characters when it draws them.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "quarl/error.h"
#include "quarl/records.h"
#include "quarl/server.h"
#include "tui/table.h"
#include "ui/backend.h"

namespace ui {

enum class DashTab { Nodes = 0, Profiles = 1, Images = 2, Environments = 3 };
constexpr int kDashTabs = 4;

/// "Nodes", "Profiles", "Images", "Environments".
std::string_view TabTitle(DashTab tab);
/// "node", "profile", ...: what one row of the tab is.
std::string_view RowNoun(DashTab tab);

/// How long ago an RFC 3339 time was, as "45s", "12m", "3h", "5d" or "2y";
/// "-" when the time cannot be read or lies in the future.
std::string Age(std::string_view launchTime, std::chrono::system_clock::time_point now);

using Clock = std::chrono::system_clock;

/// The nodes tab: name, pool, launch time and age (sorted by launch time).
tui::TableRowsPtr NodeRows(const quarl::Vector<quarl::NodeSimpleInfo>& nodes, Clock::time_point now,
                           const tui::TableRows* previous);
/// The read-only tabs; each row's detail is its record as indented JSON.
tui::TableRowsPtr ProfileRows(const quarl::Vector<quarl::Profile>& profiles, const tui::TableRows* previous);
tui::TableRowsPtr ImageRows(const quarl::Vector<quarl::Image>& images, const tui::TableRows* previous);
tui::TableRowsPtr EnvironmentRows(const quarl::Vector<quarl::Environment>& envs, const tui::TableRows* previous);

/// Fetches and decodes one tab's records and builds its rows against the
/// `previous` ones. Blocking: runs off the UI loop.
quarl::Result<tui::TableRowsPtr> FetchRows(DashTab tab, const Backend& backend, const quarl::Server& server,
                                           Clock::time_point now, const tui::TableRows* previous);

/// One node's detailed info as indented JSON. Blocking.
quarl::Result<std::string> FetchNodeDetail(const Backend& backend, const quarl::Server& server,
                                           const std::string& name);

}  // namespace ui
