#pragma once
// The dashboard's tables: which columns each tab shows, and the server's
// records turned into rows. Cells hold the server's text as it came; the
// table escapes control characters when it draws them.

#include <chrono>
#include <string>
#include <span>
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

using Clock = std::chrono::system_clock;

/// The tabs' rows, in the records' shared columns (quarl/record_columns.h),
/// the wide ones included; ages count up to `now`.
tui::TableRowsPtr NodeRows(const quarl::Vector<quarl::NodeSimpleInfo>& nodes, Clock::time_point now,
                           const tui::TableRows* previous);
/// Each row's detail is its record as YAML (ui/detail_text.h).
tui::TableRowsPtr ProfileRows(const quarl::Vector<quarl::Profile>& profiles, Clock::time_point now,
                              const tui::TableRows* previous);
tui::TableRowsPtr ImageRows(const quarl::Vector<quarl::Image>& images, Clock::time_point now,
                            const tui::TableRows* previous);
tui::TableRowsPtr EnvironmentRows(const quarl::Vector<quarl::Environment>& envs, Clock::time_point now,
                                  const tui::TableRows* previous);

/// Fetches and decodes one tab's records and builds its rows against the
/// `previous` ones. Blocking: runs off the UI loop.
quarl::Result<tui::TableRowsPtr> FetchRows(DashTab tab, const Backend& backend, const quarl::Server& server,
                                           Clock::time_point now, const tui::TableRows* previous);

/// One node's detailed info as YAML (ui/detail_text.h). Blocking.
quarl::Result<std::string> FetchNodeDetail(const Backend& backend, const quarl::Server& server,
                                           const std::string& name);

}  // namespace ui
