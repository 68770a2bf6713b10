#pragma once
// The dashboard's command line (":" in the table): the words it takes, read
// into what to do, and the completion of a word being typed.
//
//   :nodes :profiles :images :envs   switch tabs (short forms: no, pf, im, env)
//   :sort COLUMN   :sort -COLUMN     order by a column, "-" for descending
//   :filter TEXT                     the table's filter ("" clears it)
//   :q  :quit                        quit

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarl/error.h"
#include "ui/dashboard_rows.h"

namespace ui {

struct DashCommand {
    enum class Kind { Tab, Sort, Filter, Quit };
    Kind kind = Kind::Quit;
    DashTab tab = DashTab::Nodes;  ///< Tab
    std::string text;              ///< Sort: the column's title as typed; Filter: the filter
    bool descending = false;       ///< Sort
};

/// Reads a command line (without its ":"); fails with a text that says what
/// was not understood and what is.
quarl::Result<DashCommand> ParseDashCommand(std::string_view line);

/// What the word being typed can become: the line with the longest common
/// completion in place, and the choices left when more than one remains.
/// `columns` are the current table's titles, for :sort.
struct Completion {
    std::string line;
    std::vector<std::string> choices;
};
Completion CompleteDashCommand(std::string_view line, std::span<const std::string> columns);

}  // namespace ui
