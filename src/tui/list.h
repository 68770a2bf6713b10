#pragma once
// A paged list of two-line items with a title bar, a status bar, page dots,
// a help line, and filtering behind "/".

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tui/cmd.h"
#include "tui/key_binding.h"
#include "tui/style.h"
#include "tui/text_input.h"

namespace tui {

/// What the list shows of an item and what its filter matches against.
struct ListItem {
    std::string Title;
    std::string Description;
    std::string FilterValue;
};

enum class FilterState { Unfiltered, Filtering, FilterApplied };

/// The matching item indices of a filter run, best first; shared, never changed.
using FilterMatches = std::shared_ptr<const std::vector<int>>;

/// The outcome of a filter run.
struct FilterMatchesMsg {
    int listId = 0;
    std::string filter;
    FilterMatches matches;
};

class FuzzyIndex;

struct ListKeyMap {
    KeyBinding CursorUp{{"up", "k"}, "↑/k", "up"};
    KeyBinding CursorDown{{"down", "j"}, "↓/j", "down"};
    KeyBinding PrevPage{{"left", "h", "pgup", "b", "u"}, "←/h/pgup", "prev page"};
    KeyBinding NextPage{{"right", "l", "pgdown", "f", "d"}, "→/l/pgdn", "next page"};
    KeyBinding GoToStart{{"home", "g"}, "g/home", "go to start"};
    KeyBinding GoToEnd{{"end", "G"}, "G/end", "go to end"};
    KeyBinding Filter{{"/"}, "/", "filter"};
    KeyBinding ClearFilter{{"esc"}, "esc", "clear filter"};
    KeyBinding CancelWhileFiltering{{"esc"}, "esc", "cancel"};
    KeyBinding AcceptWhileFiltering{{"enter", "tab", "shift+tab", "ctrl+k", "up", "ctrl+j", "down"}, "enter", "apply filter"};
    KeyBinding ShowFullHelp{{"?"}, "?", "more"};
    KeyBinding CloseFullHelp{{"?"}, "?", "close help"};
    KeyBinding Quit{{"q"}, "q", "quit"};
    KeyBinding ForceQuit{{"ctrl+c"}, "ctrl+c", "quit"};
};

struct ListStyles {
    Style TitleBar = Style().PaddingLeft(2);
    Style Title = Style().Background("#5B4BD6").Foreground("#FFFDF5").Padding(0, 1);
    Style StatusBar = Style().Foreground("#777777").PaddingLeft(2);
    Style StatusEmpty = Style().Foreground("#5C5C5C");
    Style NormalTitle = Style().Foreground("#DDDDDD").PaddingLeft(2);
    Style NormalDesc = Style().Foreground("#8A8A8A").PaddingLeft(2);
    Style SelectedTitle = Style()
                              .SetBorder(NormalBorder(), false, false, false, true)
                              .BorderForeground("#C35BD8")
                              .Foreground("#F07CF5")
                              .PaddingLeft(1);
    Style SelectedDesc = Style()
                             .SetBorder(NormalBorder(), false, false, false, true)
                             .BorderForeground("#C35BD8")
                             .Foreground("#C35BD8")
                             .PaddingLeft(1);
    Style DimmedTitle = Style().Foreground("#6C6C6C").PaddingLeft(2);
    Style DimmedDesc = Style().Foreground("#4D4D4D").PaddingLeft(2);
    Style ActiveDot = Style().Foreground("#D0D0D0");
    Style InactiveDot = Style().Foreground("#4A4A4A");
    Style Pagination = Style().PaddingLeft(2);
    Style Help = Style().PaddingLeft(2);
};

class List {
public:
    List(std::vector<ListItem> items, int width, int height);

    std::string Title = "List";
    bool ShowTitle = true;
    bool ShowStatusBar = true;
    bool ShowPagination = true;
    bool ShowHelp = true;
    bool FilteringEnabled = true;
    std::string ItemNameSingular = "item";
    std::string ItemNamePlural = "items";
    ListKeyMap KeyMap;
    ListStyles Styles;

    /// Moves the highlight, pages, filters and quits on the list's keys; takes
    /// its own filter results and the filter line's blinks.
    Cmd Update(const Msg& msg);
    /// Exactly `Height()` rows when the height leaves room for one item, cut
    /// to `Width()` cells with "…" where a row is wider.
    Canvas View() const;

    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    void SetFilterPrompt(std::string prompt) { filterInput_.Prompt = std::move(prompt); }
    const std::string& FilterPrompt() const { return filterInput_.Prompt; }
    std::string FilterValue() const { return filterInput_.Value(); }
    FilterState GetFilterState() const { return state_; }

    const std::vector<ListItem>& Items() const { return *items_; }
    /// Indices of the items shown, in the order shown (after any filter).
    const std::vector<int>& VisibleItems() const { return *visible_; }
    /// The index among the items shown of the highlighted one.
    int Index() const { return index_; }
    void Select(int index);
    /// The index in `Items()` of the highlighted item, or nullopt when none is shown.
    std::optional<int> SelectedItem() const;

    int PerPage() const;
    int Page() const;
    int TotalPages() const;
    bool ShowingFullHelp() const { return fullHelp_; }

private:
    Cmd handleBrowsing(const KeyMsg& key);
    Cmd handleFiltering(const Msg& msg);
    Cmd filterCmd() const;
    void remember(const std::string& filter, FilterMatches matches);
    FilterMatches recall(const std::string& filter) const;
    FilterMatches narrowestBase(const std::string& filter) const;
    void resetFilter();
    void updateKeyBindings();
    void showAll();

    int availableItemRows() const;
    int helpHeight() const;
    Canvas titleView() const;
    Canvas statusView() const;
    Canvas itemsView() const;
    Canvas paginationView() const;
    Canvas helpView() const;

    struct RecentFilter {
        std::string filter;
        FilterMatches matches;
    };

    int id_;
    std::shared_ptr<const std::vector<ListItem>> items_;
    std::shared_ptr<const FuzzyIndex> filterIndex_;  // the items' filter values, folded once
    FilterMatches all_;                              // every item, in order
    FilterMatches visible_;
    std::vector<RecentFilter> recent_;               // the latest filter runs, oldest first
    FilterState state_ = FilterState::Unfiltered;
    int index_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool fullHelp_ = false;
    TextInput filterInput_;
};

}  // namespace tui
