#include "tui/list.h"

#include <algorithm>
#include <atomic>
#include <numeric>

#include "tui/fuzzy.h"
#include "tui/text.h"

namespace tui {
namespace {

constexpr int kItemHeight = 2;
constexpr int kItemSpacing = 1;
constexpr int kTitleHeight = 2;       // the title line and an empty line
constexpr int kStatusHeight = 2;      // the status line and an empty line
constexpr int kPaginationHeight = 1;

int nextListId() {
    static std::atomic<int> last{0};
    return ++last;
}

std::string plural(int n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

List::List(std::vector<ListItem> items, int width, int height)
    : id_(nextListId()), items_(std::make_shared<const std::vector<ListItem>>(std::move(items))) {
    filterInput_.Prompt = "Filter: ";
    filterInput_.PromptStyle = Style().Foreground("#ECFD65");
    filterInput_.CharLimit = 64;
    showAll();
    SetSize(width, height);
    updateKeyBindings();
}

void List::SetSize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    int room = width_ - 2 - tui::Width(filterInput_.Prompt) - 1;
    filterInput_.Width = width_ > 0 ? std::max(room, 1) : 0;
    Select(index_);
}

void List::showAll() {
    visible_.resize(items_->size());
    std::iota(visible_.begin(), visible_.end(), 0);
}

void List::Select(int index) {
    int count = static_cast<int>(visible_.size());
    index_ = count == 0 ? 0 : std::clamp(index, 0, count - 1);
}

std::optional<int> List::SelectedItem() const {
    if (visible_.empty()) return std::nullopt;
    return visible_[static_cast<std::size_t>(index_)];
}

int List::helpHeight() const {
    if (!ShowHelp) return 0;
    return 1 + tui::Height(helpView());
}

int List::availableItemRows() const {
    int used = (ShowTitle || state_ == FilterState::Filtering ? kTitleHeight : 0) +
               (ShowStatusBar ? kStatusHeight : 0) + (ShowPagination ? kPaginationHeight : 0) + helpHeight();
    return height_ - used;
}

int List::PerPage() const {
    return std::max(1, (availableItemRows() + kItemSpacing) / (kItemHeight + kItemSpacing));
}

int List::Page() const { return index_ / PerPage(); }

int List::TotalPages() const {
    int count = static_cast<int>(visible_.size());
    return std::max(1, (count + PerPage() - 1) / PerPage());
}

void List::updateKeyBindings() {
    ListKeyMap& k = KeyMap;
    bool filtering = state_ == FilterState::Filtering;
    bool hasItems = !visible_.empty();
    k.CursorUp.enabled = !filtering && hasItems;
    k.CursorDown.enabled = !filtering && hasItems;
    k.PrevPage.enabled = !filtering && TotalPages() > 1;
    k.NextPage.enabled = !filtering && TotalPages() > 1;
    k.GoToStart.enabled = !filtering && hasItems;
    k.GoToEnd.enabled = !filtering && hasItems;
    k.Filter.enabled = FilteringEnabled && !filtering && !items_->empty();
    k.ClearFilter.enabled = state_ == FilterState::FilterApplied;
    k.CancelWhileFiltering.enabled = filtering;
    k.AcceptWhileFiltering.enabled = filtering;
    k.ShowFullHelp.enabled = !filtering && !fullHelp_;
    k.CloseFullHelp.enabled = !filtering && fullHelp_;
    k.Quit.enabled = !filtering;
}

Cmd List::Update(const Msg& msg) {
    Cmd cmd;
    if (const auto* matches = msg.As<FilterMatchesMsg>()) {
        if (matches->listId == id_ && state_ != FilterState::Unfiltered) {
            visible_ = matches->matches;
            index_ = 0;
        }
    } else if (const auto* key = msg.As<KeyMsg>(); key && KeyMap.ForceQuit.Matches(*key)) {
        cmd = Quit();
    } else if (state_ == FilterState::Filtering) {
        cmd = handleFiltering(msg);
    } else if (key) {
        cmd = handleBrowsing(*key);
    }
    updateKeyBindings();
    return cmd;
}

Cmd List::handleBrowsing(const KeyMsg& key) {
    const ListKeyMap& k = KeyMap;
    int count = static_cast<int>(visible_.size());
    int perPage = PerPage();
    if (k.CursorUp.Matches(key)) {
        Select(index_ - 1);
    } else if (k.CursorDown.Matches(key)) {
        Select(index_ + 1);
    } else if (k.PrevPage.Matches(key)) {
        if (Page() > 0) Select(index_ - perPage);
    } else if (k.NextPage.Matches(key)) {
        if (Page() + 1 < TotalPages()) Select(std::min(index_ + perPage, count - 1));
    } else if (k.GoToStart.Matches(key)) {
        Select(0);
    } else if (k.GoToEnd.Matches(key)) {
        Select(count - 1);
    } else if (k.Filter.Matches(key)) {
        state_ = FilterState::Filtering;
        filterInput_.Focus();
        filterInput_.SetPosition(static_cast<int>(ToRunes(filterInput_.Value()).size()));
        updateKeyBindings();
        return Blink();
    } else if (k.ClearFilter.Matches(key)) {
        resetFilter();
    } else if (k.ShowFullHelp.Matches(key) || k.CloseFullHelp.Matches(key)) {
        fullHelp_ = !fullHelp_;
        updateKeyBindings();
        Select(index_);
    } else if (k.Quit.Matches(key)) {
        return Quit();
    }
    return {};
}

Cmd List::handleFiltering(const Msg& msg) {
    if (const auto* key = msg.As<KeyMsg>()) {
        if (KeyMap.CancelWhileFiltering.Matches(*key)) {
            resetFilter();
            return {};
        }
        if (KeyMap.AcceptWhileFiltering.Matches(*key)) {
            filterInput_.Blur();
            // An applied filter that matches nothing stays applied and shows nothing.
            if (filterInput_.Value().empty()) resetFilter();
            else state_ = FilterState::FilterApplied;
            return {};
        }
    }
    std::string before = filterInput_.Value();
    Cmd cmd = filterInput_.Update(msg);
    if (filterInput_.Value() != before) cmd = Batch({cmd, filterCmd()});
    return cmd;
}

Cmd List::filterCmd() const {
    return Send([id = id_, items = items_, filter = filterInput_.Value()] {
        std::vector<std::string_view> texts;
        texts.reserve(items->size());
        for (const auto& item : *items) texts.emplace_back(item.FilterValue);
        return Msg(FilterMatchesMsg{id, filter, FuzzyRank(filter, texts)});
    });
}

void List::resetFilter() {
    state_ = FilterState::Unfiltered;
    filterInput_.Blur();
    filterInput_.SetValue("");
    showAll();
    index_ = 0;
}

std::string List::View() const {
    std::vector<std::string> sections;
    if (ShowTitle || state_ == FilterState::Filtering) sections.push_back(titleView() + "\n");
    if (ShowStatusBar) sections.push_back(statusView() + "\n");
    sections.push_back(itemsView());
    if (ShowPagination) sections.push_back(paginationView());
    if (ShowHelp) sections.push_back("\n" + helpView());
    std::string out = JoinLines(sections);
    if (width_ <= 0) return out;
    std::vector<std::string> lines = SplitLines(out);
    for (auto& line : lines) line = Truncate(line, width_, "…");
    return JoinLines(lines);
}

std::string List::titleView() const {
    if (state_ == FilterState::Filtering) return Styles.TitleBar.Render(filterInput_.View());
    return Styles.TitleBar.Render(Styles.Title.Render(Title));
}

std::string List::statusView() const {
    int total = static_cast<int>(items_->size());
    int shown = static_cast<int>(visible_.size());
    std::string status;
    if (state_ == FilterState::Filtering) {
        status = shown == 0 ? "Nothing matched" : plural(shown, ItemNameSingular, ItemNamePlural);
    } else if (total == 0) {
        status = "No " + ItemNamePlural;
    } else {
        if (state_ == FilterState::FilterApplied) status = "“" + Truncate(FilterValue(), 10, "…") + "” ";
        status += plural(shown, ItemNameSingular, ItemNamePlural);
    }
    if (total - shown > 0) status += " • " + std::to_string(total - shown) + " filtered";
    return Styles.StatusBar.Render(status);
}

std::string List::itemsView() const {
    int rows = availableItemRows();
    std::vector<std::string> lines;
    if (items_->empty()) {
        lines.push_back(Styles.NormalTitle.Render(Styles.StatusEmpty.Render("No " + ItemNamePlural + ".")));
    }
    int perPage = PerPage();
    int first = Page() * perPage;
    int last = std::min(first + perPage, static_cast<int>(visible_.size()));
    bool emptyFilter = state_ == FilterState::Filtering && FilterValue().empty();
    int textWidth = std::max(width_ - 2, 1);
    for (int i = first; i < last; ++i) {
        const ListItem& item = (*items_)[static_cast<std::size_t>(visible_[static_cast<std::size_t>(i)])];
        std::string title = width_ > 0 ? Truncate(item.Title, textWidth, "…") : item.Title;
        std::string desc = width_ > 0 ? Truncate(item.Description, textWidth, "…") : item.Description;
        if (i > first) lines.emplace_back();
        if (emptyFilter) {
            lines.push_back(Styles.DimmedTitle.Render(title));
            lines.push_back(Styles.DimmedDesc.Render(desc));
        } else if (i == index_ && state_ != FilterState::Filtering) {
            lines.push_back(Styles.SelectedTitle.Render(title));
            lines.push_back(Styles.SelectedDesc.Render(desc));
        } else {
            lines.push_back(Styles.NormalTitle.Render(title));
            lines.push_back(Styles.NormalDesc.Render(desc));
        }
    }
    while (static_cast<int>(lines.size()) < rows) lines.emplace_back();
    return JoinLines(lines);
}

std::string List::paginationView() const {
    int pages = TotalPages();
    if (pages <= 1) return "";
    std::string dots;
    for (int p = 0; p < pages; ++p) dots += (p == Page() ? Styles.ActiveDot : Styles.InactiveDot).Render("•");
    if (width_ > 0 && pages + 2 > width_) dots = std::to_string(Page() + 1) + "/" + std::to_string(pages);
    return Styles.Pagination.Render(dots);
}

std::string List::helpView() const {
    const ListKeyMap& k = KeyMap;
    int room = width_ > 0 ? std::max(width_ - 2, 1) : 0;
    if (fullHelp_) {
        std::string help = FullHelpView({{&k.CursorUp, &k.CursorDown, &k.NextPage, &k.PrevPage},
                                         {&k.GoToStart, &k.GoToEnd},
                                         {&k.Filter, &k.ClearFilter, &k.AcceptWhileFiltering, &k.CancelWhileFiltering},
                                         {&k.Quit, &k.CloseFullHelp}},
                                        room);
        return Styles.Help.Render(help);
    }
    return Styles.Help.Render(ShortHelpView({&k.CursorUp, &k.CursorDown, &k.Filter, &k.ClearFilter,
                                             &k.AcceptWhileFiltering, &k.CancelWhileFiltering, &k.Quit,
                                             &k.ShowFullHelp},
                                            room));
}

}  // namespace tui
