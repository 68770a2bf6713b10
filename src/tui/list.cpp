/*
 * Keeps a list of items with a highlight and a filter, and draws it to fit a given size. Update
 * takes one message, changes the state and then sets which key bindings are enabled; the same
 * flags decide which keys work and which ones the help shows. The items stay in place: visible_
 * holds indices into items_, and index_ is a position in visible_, from which the page is worked
 * out. Typing a filter returns a command that ranks the items and answers with a FilterMatchesMsg,
 * which has to come back through Update before its matches are shown.
 */
#include "tui/list.h"

#include <algorithm>
#include <atomic>
#include <numeric>

#include "tui/fuzzy.h"
#include "tui/text.h"

namespace tui {
namespace {

// itemsView pushes this many lines for each item and one empty line between two items; PerPage
// divides by the same numbers, so they have to change together.
constexpr int kItemHeight = 2;
constexpr int kItemSpacing = 1;
constexpr int kTitleHeight = 2;       // the title line and an empty line
constexpr int kStatusHeight = 2;      // the status line and an empty line
constexpr int kPaginationHeight = 1;

// How many filter results the list keeps, and how many indices they may hold
// together, in item counts: enough for the chain of texts typed in one go.
constexpr std::size_t kRecentFilters = 16;
constexpr std::size_t kRecentItemCounts = 4;

// Ids start at 1, so a FilterMatchesMsg left with its default listId of 0 belongs to no list.
int nextListId() {
    static std::atomic<int> last{0};
    return ++last;
}

std::string plural(int n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::shared_ptr<const FuzzyIndex> indexFilterValues(const std::vector<ListItem>& items) {
    std::vector<std::string_view> texts;
    texts.reserve(items.size());
    for (const auto& item : items) texts.emplace_back(item.FilterValue);
    return std::make_shared<const FuzzyIndex>(texts);
}

FilterMatches everyItem(std::size_t count) {
    std::vector<int> all(count);
    std::iota(all.begin(), all.end(), 0);
    return std::make_shared<const std::vector<int>>(std::move(all));
}

}  // namespace

List::List(std::vector<ListItem> items, int width, int height)
    : id_(nextListId()),
      items_(std::make_shared<const std::vector<ListItem>>(std::move(items))),
      filterIndex_(indexFilterValues(*items_)),
      all_(everyItem(items_->size())) {
    filterInput_.Prompt = "Filter: ";
    filterInput_.PromptStyle = Style().Foreground("#ECFD65");
    filterInput_.CharLimit = 64;
    // visible_ has to be set before SetSize, which reads it through Select, and before
    // updateKeyBindings, which counts the pages.
    showAll();
    SetSize(width, height);
    updateKeyBindings();
}

void List::SetSize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // With the prompt "Filter: " of 8 cells and a width of 40, the text gets 40 - 2 - 8 - 1 = 29
    // cells. The tui:: is needed because the member Width hides the function.
    int room = width_ - 2 - tui::Width(filterInput_.Prompt) - 1;
    filterInput_.Width = width_ > 0 ? std::max(room, 1) : 0;
    Select(index_);
}

void List::showAll() { visible_ = all_; }

void List::Select(int index) {
    int count = static_cast<int>(visible_->size());
    index_ = count == 0 ? 0 : std::clamp(index, 0, count - 1);
}

std::optional<int> List::SelectedItem() const {
    if (visible_->empty()) return std::nullopt;
    return (*visible_)[static_cast<std::size_t>(index_)];
}

int List::helpHeight() const {
    if (!ShowHelp) return 0;
    // The help is laid out to learn its height, since the full help can have several rows; the 1
    // is the empty line above it. helpView must therefore not ask for PerPage or Page, which would
    // call back here without end.
    return 1 + helpView().Height();
}

int List::availableItemRows() const {
    // These parts and their conditions have to match the sections that View adds, or the drawn
    // rows would not add up to height_. The result is negative when the height is too small for
    // them.
    int used = (ShowTitle || state_ == FilterState::Filtering ? kTitleHeight : 0) +
               (ShowStatusBar ? kStatusHeight : 0) + (ShowPagination ? kPaginationHeight : 0) + helpHeight();
    return height_ - used;
}

int List::PerPage() const {
    // The last item needs no gap below it, hence the added spacing: 13 rows give (13 + 1) / 3 = 4
    // items, which take 4 * 2 + 3 = 11 rows. The minimum of 1 also keeps Page and TotalPages from
    // dividing by zero.
    return std::max(1, (availableItemRows() + kItemSpacing) / (kItemHeight + kItemSpacing));
}

int List::Page() const { return index_ / PerPage(); }

int List::TotalPages() const {
    int count = static_cast<int>(visible_->size());
    return std::max(1, (count + PerPage() - 1) / PerPage());
}

void List::updateKeyBindings() {
    ListKeyMap& k = KeyMap;
    bool filtering = state_ == FilterState::Filtering;
    bool hasItems = !visible_->empty();
    k.CursorUp.enabled = !filtering && hasItems;
    k.CursorDown.enabled = !filtering && hasItems;
    k.PrevPage.enabled = !filtering && TotalPages() > 1;
    k.NextPage.enabled = !filtering && TotalPages() > 1;
    k.GoToStart.enabled = !filtering && hasItems;
    k.GoToEnd.enabled = !filtering && hasItems;
    k.Filter.enabled = FilteringEnabled && !filtering && !items_->empty();
    // The default esc serves both this binding and CancelWhileFiltering; they need different
    // states, so at most one of them is enabled.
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
        // A result for another list is dropped by its id. One that comes after the filter was
        // cleared is still remembered, but must not replace the full list.
        if (matches->listId == id_ && matches->matches) {
            remember(matches->filter, matches->matches);
            if (state_ != FilterState::Unfiltered) {
                visible_ = matches->matches;
                index_ = 0;
            }
        }
    } else if (const auto* key = msg.As<KeyMsg>(); key && KeyMap.ForceQuit.Matches(*key)) {
        // This is tested before the filter line gets the key, so ctrl+c quits while typing too.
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
    int count = static_cast<int>(visible_->size());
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
        // An applied filter keeps its text when it is opened again, so typing goes on at its end;
        // the position is counted in code points, not bytes.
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

// A text typed before gives its known result; otherwise only the matches of
// an earlier text that the new one extends (or otherwise contains in order)
// can match, so the fewest such matches are scored instead of every item.
Cmd List::filterCmd() const {
    std::string filter = filterInput_.Value();
    FilterMatches known = filter.empty() ? all_ : recall(filter);
    FilterMatches base = known ? nullptr : narrowestBase(filter);
    // The command owns a copy of the text and shares the index and the matches, so it does not
    // read the list when it runs and still works if the list has changed or is gone.
    return Send([id = id_, index = filterIndex_, filter = std::move(filter), known, base] {
        if (known) return Msg(FilterMatchesMsg{id, filter, known});
        auto ranked = std::make_shared<const std::vector<int>>(base ? index->Rank(filter, *base) : index->Rank(filter));
        return Msg(FilterMatchesMsg{id, filter, std::move(ranked)});
    });
}

// Keeps the newest results within both bounds, dropping the oldest first.
void List::remember(const std::string& filter, FilterMatches matches) {
    if (filter.empty()) return;  // every item: always at hand
    // Dropping the old entry keeps one per text and makes this one the newest, which also happens
    // when a recalled result comes back through Update.
    std::erase_if(recent_, [&](const RecentFilter& r) { return r.filter == filter; });
    recent_.push_back({filter, std::move(matches)});
    // With 100 items the results may hold 400 indices together; the loop below never drops the one
    // just added.
    std::size_t budget = kRecentItemCounts * std::max<std::size_t>(items_->size(), 1);
    auto held = [&] {
        std::size_t n = 0;
        for (const auto& r : recent_) n += r.matches->size();
        return n;
    };
    while (recent_.size() > 1 && (recent_.size() > kRecentFilters || held() > budget)) recent_.erase(recent_.begin());
}

// Null means that no result is kept for the text; a text that matched nothing gives an empty
// vector instead.
FilterMatches List::recall(const std::string& filter) const {
    for (const auto& r : recent_) {
        if (r.filter == filter) return r.matches;
    }
    return nullptr;
}

// An earlier text that matches the new one as a filter would (its characters
// in order, case ignored) matches every item that the new one matches.
FilterMatches List::narrowestBase(const std::string& filter) const {
    FilterMatches best;
    std::u32string text = ToRunes(filter);
    for (const auto& r : recent_) {
        if (best && r.matches->size() >= best->size()) continue;
        // For a new text "abc" an earlier "ac" qualifies, while "abcd" does not, because its d is
        // missing from the new text.
        if (FuzzyScore(ToRunes(r.filter), text)) best = r.matches;
    }
    return best;
}

void List::resetFilter() {
    state_ = FilterState::Unfiltered;
    filterInput_.Blur();
    filterInput_.SetValue("");
    showAll();
    index_ = 0;
}

namespace {

const Canvas& emptyLine() {
    static const Canvas line(0, 1);
    return line;
}

// `block` `width` cells wide, a row that was wider ending in "…".
Canvas cutTo(const Canvas& block, int width) {
    // The rows are measured on block below, because out has already been cut to the width. View
    // calls this only with a width above 0, which the column width - 1 needs.
    Canvas out = block.Resized(width, block.Height());
    for (int row = 0; row < block.Height(); ++row)
        if (block.UsedWidth(row) > width) out.Put(row, width - 1, "…");
    return out;
}

}  // namespace

Canvas List::View() const {
    std::vector<Canvas> sections;
    if (ShowTitle || state_ == FilterState::Filtering) {
        sections.push_back(titleView());
        sections.push_back(emptyLine());
    }
    if (ShowStatusBar) {
        sections.push_back(statusView());
        sections.push_back(emptyLine());
    }
    sections.push_back(itemsView());
    if (ShowPagination) sections.push_back(paginationView());
    if (ShowHelp) {
        sections.push_back(emptyLine());
        sections.push_back(helpView());
    }
    Canvas out = JoinVertical(Position::Left, sections);
    if (width_ <= 0) return out;
    return cutTo(out, width_);
}

Canvas List::titleView() const {
    if (state_ == FilterState::Filtering) return Styles.TitleBar.Render(filterInput_.View());
    return Styles.TitleBar.Render(Styles.Title.Render(Title));
}

Canvas List::statusView() const {
    int total = static_cast<int>(items_->size());
    int shown = static_cast<int>(visible_->size());
    std::string status;
    if (state_ == FilterState::Filtering) {
        status = shown == 0 ? "Nothing matched" : plural(shown, ItemNameSingular, ItemNamePlural);
    } else if (total == 0) {
        status = "No " + ItemNamePlural;
    } else {
        if (state_ == FilterState::FilterApplied) status = "“" + Truncate(FilterValue(), 10, "…") + "” ";
        status += plural(shown, ItemNameSingular, ItemNamePlural);
    }
    // With 3 of 12 items left by the applied filter "log", the line reads “log” 3 items • 9
    // filtered.
    if (total - shown > 0) status += " • " + std::to_string(total - shown) + " filtered";
    return Styles.StatusBar.Render(status);
}

Canvas List::itemsView() const {
    // Empty lines fill the block up to this many rows at the end, so that what follows stays in
    // place on a page that is not full.
    int rows = availableItemRows();
    std::vector<Canvas> lines;
    if (items_->empty()) {
        lines.push_back(Styles.NormalTitle.Render(Styles.StatusEmpty.Render("No " + ItemNamePlural + ".")));
    }
    int perPage = PerPage();
    int first = Page() * perPage;
    int last = std::min(first + perPage, static_cast<int>(visible_->size()));
    bool emptyFilter = state_ == FilterState::Filtering && FilterValue().empty();
    // By default the 2 cells are the left padding of the normal and dimmed styles, or the border
    // and the padding of 1 in the selected ones.
    int textWidth = std::max(width_ - 2, 1);
    for (int i = first; i < last; ++i) {
        const ListItem& item = (*items_)[static_cast<std::size_t>((*visible_)[static_cast<std::size_t>(i)])];
        std::string title = width_ > 0 ? Truncate(item.Title, textWidth, "…") : item.Title;
        std::string desc = width_ > 0 ? Truncate(item.Description, textWidth, "…") : item.Description;
        if (i > first) lines.push_back(emptyLine());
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
    while (static_cast<int>(lines.size()) < rows) lines.push_back(emptyLine());
    return JoinVertical(Position::Left, lines);
}

Canvas List::paginationView() const {
    int pages = TotalPages();
    // This is still one row, as availableItemRows counts kPaginationHeight whatever the number of
    // pages.
    if (pages <= 1) return emptyLine();
    int page = Page();
    // Dots only when they fit, so a long list costs no more than the width.
    if (width_ > 0 && pages + 2 > width_) {
        // At width 31, 30 pages would need 32 cells with the default left padding, so the first
        // page shows 1/30 instead.
        return Styles.Pagination.Render(std::to_string(page + 1) + "/" + std::to_string(pages));
    }
    Canvas dots(pages, 1);
    for (int p = 0; p < pages; ++p)
        dots.Put(0, p, "•", p == page ? Styles.ActiveDot.Cell() : Styles.InactiveDot.Cell());
    return Styles.Pagination.Render(dots);
}

Canvas List::helpView() const {
    const ListKeyMap& k = KeyMap;
    // A width of 0 means no limit to ShortHelpView and FullHelpView, so a very narrow list passes
    // 1 rather than 0.
    int room = width_ > 0 ? std::max(width_ - 2, 1) : 0;
    if (fullHelp_) {
        Canvas help = FullHelpView({{&k.CursorUp, &k.CursorDown, &k.NextPage, &k.PrevPage},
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
