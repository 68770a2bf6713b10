/*
 * Runs the dashboard as a message loop: Update takes each message to a handler, which changes the
 * model and may return a command, and View draws the result from the model alone. Blocking calls
 * go through offLoop to a worker and come back as messages, so the model is touched only on the
 * loop's side. The mode decides which handler gets a key and what the body and prompt line show.
 * Each tab keeps its own table, message, request number and errors, while the refresh timer is
 * shared and follows the tab on display. Sequence and generation numbers let late answers and old
 * ticks be recognised and ignored.
 */
#include "ui/dashboard.h"

#include <ctime>

#include <fmt/format.h>

#include "tui/program.h"
#include "tui/style.h"
#include "tui/text.h"
#include "ui/dash_command.h"
#include "ui/detail_text.h"

namespace ui {
namespace {

// Work that blocks (a request, decoding a large answer) runs on a worker
// thread; its message comes back through the loop. Work of a kind ("" for
// none) supersedes the one of that kind still running, whose request is
// stopped and whose answer is dropped; each answer also carries the number
// of its request, so one that a newer request has overtaken is dropped. A
// worker that throws answers with `failed`.
tui::Cmd offLoop(std::string kind, const quarl::Server& server, std::function<tui::Msg(const quarl::Server&)> work,
                 std::function<tui::Msg(quarl::Error)> failed) {
    // Both outcomes end as an ordinary message: the result of `work`, or what `failed` builds from
    // the text of an exception. The handlers rely on this, since onRows, for one, is where a tab's
    // loading flag is cleared.
    return tui::Work(
        std::move(kind),
        [server, work = std::move(work)](std::stop_token stop) {
            // The stop token goes into a copy, so stopping this request leaves the model's own
            // server, and the other requests made from it, untouched.
            quarl::Server stoppable = server;
            stoppable.Stop = std::move(stop);
            return work(stoppable);
        },
        [failed = std::move(failed)](std::string what) { return failed(quarl::Error(std::move(what))); });
}

// Only an ASCII first letter is changed; an empty word, or one starting with another character,
// comes back as it was.
std::string capitalized(std::string_view word) {
    std::string out(word);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

bool is(const tui::KeyMsg& key, std::string_view name) { return key.String() == name; }

// "a, b, c, d, e and 9 more": the first few of a long list, each shown through
// `show` (the list may hold server text).
std::string firstFew(const std::vector<std::string>& items, std::string (*show)(std::string_view) = nullptr) {
    // Without `show` the items are joined as they are. onRemoved relies on that because it stores
    // text that has already been through Printable, while the confirm prompt holds raw names and
    // passes a function.
    constexpr std::size_t kShown = 5;
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < kShown; ++i)
        out += (i ? ", " : "") + (show ? show(items[i]) : items[i]);
    if (items.size() > kShown) out += fmt::format(" and {} more", items.size() - kShown);
    return out;
}

// Typed or pasted text; line ends and other controls in a paste are dropped.
std::string typedText(const tui::KeyMsg& key) {
    std::string add;
    // DecodeRune moves pos past the character it read, which is why the loop has no step of its
    // own. A pasted "web", line end, "1" becomes "web1", so one paste can't split into several
    // lines or act as enter.
    for (std::size_t pos = 0; pos < key.text.size();) {
        char32_t r = tui::DecodeRune(key.text, pos);
        if (r >= 0x20 && r != 0x7f && !(r >= 0x80 && r <= 0x9f)) tui::AppendRune(add, r);
    }
    return add;
}

// Works on code points and not bytes, so one backspace takes a whole "é" and can't leave half of a
// UTF-8 sequence behind. Empty text stays empty.
std::string withoutLastRune(const std::string& text) {
    std::u32string runes = tui::ToRunes(text);
    if (!runes.empty()) runes.pop_back();
    return tui::FromRunes(runes);
}

// Ignores case for ASCII letters only. The sizes are compared first, as std::equal reads as many
// characters from `b` as `a` has.
bool sameWord(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Shows the time in the machine's local zone. localtime_r fills a struct owned by this call, where
// localtime would return storage shared with other threads.
std::string clockTime(Clock::time_point t) {
    std::time_t secs = Clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

struct KeyHelp {
    std::string_view keys, what;
    bool changes = false;  // changes the server: left out when read-only
};

// This table feeds the help text and nothing else: the keys themselves are handled in onBrowseKey,
// so a key added or changed there needs its line here too. Entries flagged with `changes` are
// skipped by helpText in read-only mode, matching what mayChange refuses.
constexpr KeyHelp kKeys[] = {
    {"↑/k ↓/j", "move"},
    {"pgup/pgdn", "page"},
    {"g/G", "first / last row"},
    {"/", "filter: text, column:text, !text, ~fuzzy (esc clears)"},
    {":", "command: :nodes :profiles :images :envs :sort COL :filter TEXT :q (tab completes)"},
    {"s  < >", "sort by the next / previous column"},
    {"S", "reverse the order"},
    {"enter", "details as YAML; / searches in them, n finds the next (esc closes)"},
    {"space", "mark the row (again: unmark)"},
    {"*  ctrl+space", "mark every row the filter shows"},
    {"esc", "clear the marks, then the filter"},
    {"d", "remove the node, or the marked ones (asks first)", true},
    {"a", "add a node: the menu's New Node form (esc closes)", true},
    {"r", "refresh now"},
    {"tab  1-4", "switch tabs"},
    {"wheel", "scroll"},
    {"click", "select a row; on a header: sort by it (again: reverse)"},
    {"?", "these keys"},
    {"q", "quit"},
};

}  // namespace

// The tables and the detail pane get their size from the starting width_ and height_, so they are
// laid out before the first window size message arrives.
DashboardModel::DashboardModel(quarl::Server server, DashboardOptions options, BackendPtr backend)
    : server_(std::move(server)), options_(std::move(options)), backend_(std::move(backend)) {
    resize(width_, height_);
}

// Starts just the first fetch. No timer is needed here, because onRows schedules one when the
// answer for the tab on display comes in.
tui::Cmd DashboardModel::Init() { return load(DashTab::Nodes); }

// Gives the key of the selected row, or an empty string when nothing is selected.
std::string DashboardModel::SelectedName() const {
    auto row = CurrentTable().Selected();
    return row ? std::string(CurrentTable().Rows().Key(*row)) : std::string();
}

// Wrapping update() means that each path through the handlers ends in fitBody, so none of them has
// to think of the layout. A message that wraps to two status rows takes a row from the body before
// the next View.
tui::Cmd DashboardModel::Update(const tui::Msg& msg) {
    tui::Cmd cmd = update(msg);
    fitBody();  // the status line may have grown or shrunk
    return cmd;
}

// Picks the handler by the type of the message. Rows, removal and addition answers are handled in
// any mode, so lists go on refreshing behind a question or an open pane.
tui::Cmd DashboardModel::update(const tui::Msg& msg) {
    if (const auto* key = msg.As<tui::KeyMsg>()) return onKey(*key);
    if (const auto* mouse = msg.As<tui::MouseMsg>()) {
        onMouse(*mouse);
        return {};
    }
    if (const auto* size = msg.As<tui::WindowSizeMsg>()) {
        resize(size->Width, size->Height);
        // The form is told the room it really has, the body between tab bar and prompt, and not
        // the size of the whole window.
        if (addForm_) return addForm_->Update(tui::WindowSizeMsg{width_, bodyHeight()});
        return {};
    }
    if (const auto* rows = msg.As<DashRowsMsg>()) return onRows(*rows);
    if (const auto* tick = msg.As<DashTickMsg>()) {
        // refreshNow and scheduleTick raise the generation, which turns a tick still under way
        // into an old one. Without this test each manual refresh would leave one more timer chain
        // running.
        if (tick->generation != tickGeneration_) return {};
        return load(tab_);
    }
    if (const auto* detail = msg.As<DashDetailMsg>()) return onDetail(*detail);
    if (const auto* removed = msg.As<DashRemovedMsg>()) return onRemoved(*removed);
    if (const auto* added = msg.As<DashAddedMsg>()) return onAdded(*added);
    // The form's own messages (its cursor's blink) go back to it.
    if (addForm_ && mode_ == Mode::AddNode) return addForm_->Update(msg);
    return {};
}

// Negative sizes become 0, so the layout arithmetic below starts from valid numbers.
void DashboardModel::resize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    fitBody();
}

// The height depends on the text of the status line, not just on the window. In a window of 24
// rows with one status row the body gets 21; an error wrapped over three rows leaves 19. Small
// windows end at 0.
int DashboardModel::bodyHeight() const {
    // The tab bar above, the prompt and status lines below.
    return std::max(height_ - 2 - static_cast<int>(statusRows().size()), 0);
}

void DashboardModel::fitBody() {
    // The tables of hidden tabs are sized as well, so switching tabs needs no layout step. The
    // size tests spare the work on the many messages that change nothing.
    const int body = bodyHeight();
    for (TabState& t : tabs_)
        if (t.table.Width() != width_ || t.table.Height() != body) t.table.SetSize(width_, body);
    // One row less than the body, since drawBody puts the pane's title in the first one. The two
    // places have to agree.
    if (detail_.Width != width_ || detail_.Height != std::max(body - 1, 0)) {
        detail_.Width = width_;
        detail_.Height = std::max(body - 1, 0);
        detail_.SetYOffset(detail_.YOffset());
    }
}

// Gives the status line as the rows to draw, at least one even for a window without width, as
// bodyHeight counts them. It must not call bodyHeight itself, or the two would recurse.
std::vector<std::string> DashboardModel::statusRows() const {
    // After a failure or with a message the whole line, wrapped, so that the
    // cause or the outcome (a bulk removal's summary) is never cut; a third
    // of the window at most, the rest ending in "…".
    const int maxRows = std::max(1, height_ / 3);
    std::vector<std::string> rows;
    if (width_ <= 0) return {""};
    const std::string line = StatusLine();
    // Without a failure or a message, a narrow window cuts off the end: the refresh time.
    if (!current().failedAt && current().message.empty()) return {tui::Truncate(line, width_, "…")};
    std::string row;
    int cells = 0;
    // Fills a row rune by rune and counts terminal cells rather than bytes, so wide characters and
    // multi-byte ones such as "│" wrap where they would really overflow.
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t start = pos;
        const char32_t r = tui::DecodeRune(line, pos);
        const int w = tui::RuneWidth(r);
        if (cells + w > width_) {
            // At the last blank when there is one, so that words stay whole.
            const std::size_t blank = row.rfind(' ');
            // The word begun after the last blank moves to the next row. At width 8, "node web-12"
            // overflows at "-": the blank is at 4, the tail is "web", the finished row is "node",
            // and the next one grows to "web-12". Without a blank beyond the first position the
            // tail is empty and the word is split.
            std::string tail = blank != std::string::npos && blank > 0 ? row.substr(blank + 1) : std::string();
            if (!tail.empty() || blank == row.size() - 1) row.resize(blank);
            rows.push_back(std::exchange(row, std::move(tail)));
            // The new row may already hold the carried word, so its cells are counted afresh
            // instead of starting at 0.
            cells = tui::Width(row);
        }
        row.append(line, start, pos - start);
        cells += w;
    }
    rows.push_back(std::move(row));
    if (static_cast<int>(rows.size()) > maxRows) {
        rows.resize(static_cast<std::size_t>(maxRows));
        // The "…" is added first and the row truncated after that, so the mark shows whether or
        // not the last row was full. At width 10, a row of 6 cells grows to 7, and one of 10 is
        // cut back to fit.
        rows.back() = tui::Truncate(rows.back() + "…", width_, "…");
    }
    return rows;
}

// Ctrl+C and Ctrl+Z quit from any mode, which is why they are tested before the mode. "q" is left
// to the handlers, because it is plain text while a filter, a command or a form field is being
// typed.
tui::Cmd DashboardModel::onKey(const tui::KeyMsg& key) {
    if (key.type == tui::KeyType::CtrlC || key.type == tui::KeyType::CtrlZ) return tui::Quit();
    switch (mode_) {
        case Mode::Filtering: return onFilterKey(key);
        case Mode::Confirm: return onConfirmKey(key);
        case Mode::Detail: return onDetailKey(key);
        case Mode::Command: return onCommandKey(key);
        case Mode::AddNode: return onAddKey(key);
        case Mode::Help:
            if (is(key, "q")) return tui::Quit();
            if (is(key, "esc") || is(key, "?")) mode_ = Mode::Browse;
            return {};
        case Mode::Browse: break;
    }
    return onBrowseKey(key);
}

void DashboardModel::onMouse(const tui::MouseMsg& mouse) {
    constexpr int kWheelLines = 3;
    // The wheel scrolls the detail pane here and the table further down; clicks do nothing in the
    // pane.
    if (mode_ == Mode::Detail) {
        if (mouse.action == tui::MouseAction::WheelUp) detail_.LineUp(kWheelLines);
        if (mouse.action == tui::MouseAction::WheelDown) detail_.LineDown(kWheelLines);
        return;
    }
    if (mode_ != Mode::Browse) return;  // a question or the keys are showing: only keys answer them
    tui::Table& table = current().table;
    switch (mouse.action) {
        case tui::MouseAction::WheelUp: table.ScrollBy(-kWheelLines); return;
        case tui::MouseAction::WheelDown: table.ScrollBy(kWheelLines); return;
        case tui::MouseAction::Left: break;
        default: return;
    }
    // The table's header is the line under the tab bar, its rows follow;
    // the table is only drawn when the window has room for the body.
    const int bodyLine = mouse.Y - kTableTop;
    // The height limit is the one View uses for drawing the body, so a click can't land on a table
    // that isn't on screen.
    if (height_ < 4 || table.Rows().ColumnCount() == 0 || bodyLine < 0 || bodyLine >= table.Height()) return;
    if (bodyLine > 0) {
        table.SelectLine(bodyLine - 1);
        return;
    }
    const int column = table.ColumnAt(mouse.X);
    if (column < 0) return;
    // The sort column's header reverses the order, as S does; another one sorts by it.
    table.SetSort(column, column == table.SortColumn() ? !table.SortReversed() : false);
}

// The order of the tests matters for esc: with marks set it clears those and keeps the filter, and
// a second press clears the filter. Shift+tab adds kDashTabs before taking the remainder, so
// stepping back from tab 0 gives the last tab and not a negative index.
tui::Cmd DashboardModel::onBrowseKey(const tui::KeyMsg& key) {
    tui::Table& table = current().table;
    const std::string name = key.String();
    if (name == "q") return tui::Quit();
    if (name == "up" || name == "k") table.MoveBy(-1);
    else if (name == "down" || name == "j") table.MoveBy(1);
    else if (name == "pgup" || name == "ctrl+b") table.PageUp();
    else if (name == "pgdown" || name == "ctrl+f") table.PageDown();
    else if (name == " ") {
        table.ToggleMark();
        // Moving on after the mark lets repeated presses of space mark a run of rows.
        table.MoveBy(1);
    } else if (name == "*" || name == "ctrl+@" || name == "ctrl+space") table.MarkVisible();
    else if (name == "home" || name == "g") table.Top();
    else if (name == "end" || name == "G") table.Bottom();
    else if (name == "/") mode_ = Mode::Filtering;
    else if (name == ":") {
        mode_ = Mode::Command;
        // The last command may have been left with esc, which doesn't empty the line, so each new
        // one starts by clearing it along with the old choices.
        command_.clear();
        choices_.clear();
    }
    else if (name == "esc" && table.MarkedCount() > 0) table.ClearMarks();
    else if (name == "esc") table.SetFilter("");
    else if (name == "s" || name == ">") cycleSort(1);
    else if (name == "<") cycleSort(-1);
    else if (name == "S") table.SetSort(table.SortColumn(), !table.SortReversed());
    else if (name == "tab") return switchTo(static_cast<DashTab>((static_cast<int>(tab_) + 1) % kDashTabs));
    else if (name == "shift+tab") return switchTo(static_cast<DashTab>((static_cast<int>(tab_) + kDashTabs - 1) % kDashTabs));
    else if (name.size() == 1 && name[0] >= '1' && name[0] < '1' + kDashTabs) return switchTo(static_cast<DashTab>(name[0] - '1'));
    else if (name == "enter") return openDetail();
    else if (name == "d") return askRemove();
    else if (name == "a") return openAddForm();
    else if (name == "r") return refreshNow();
    else if (name == "?") mode_ = Mode::Help;
    return {};
}

// The filter takes effect at each keystroke, since the table itself holds the text being typed.
// Enter and tab therefore just leave the mode and keep the filter; esc drops it, and ctrl+u
// empties it but goes on typing. Up and down move the selection without leaving the prompt.
tui::Cmd DashboardModel::onFilterKey(const tui::KeyMsg& key) {
    tui::Table& table = current().table;
    if (is(key, "esc")) {
        table.SetFilter("");
        mode_ = Mode::Browse;
    } else if (is(key, "enter") || is(key, "tab")) {
        mode_ = Mode::Browse;
    } else if (is(key, "backspace")) {
        table.SetFilter(withoutLastRune(table.Filter()));
    } else if (is(key, "ctrl+u")) {
        table.SetFilter("");
    } else if (is(key, "up")) {
        table.MoveBy(-1);
    } else if (is(key, "down")) {
        table.MoveBy(1);
    } else if (key.type == tui::KeyType::Runes || key.type == tui::KeyType::Space) {
        table.SetFilter(table.Filter() + typedText(key));
    }
    return {};
}

// The choices belong to the line as it was when tab was pressed, so each edit of the line clears
// them.
tui::Cmd DashboardModel::onCommandKey(const tui::KeyMsg& key) {
    if (is(key, "esc")) {
        mode_ = Mode::Browse;
    } else if (is(key, "enter")) {
        mode_ = Mode::Browse;
        choices_.clear();
        // The exchange empties command_ while handing its text over, so runCommand works on a
        // string that the model no longer holds.
        return runCommand(std::exchange(command_, std::string()));
    } else if (is(key, "tab")) {
        // Completion gets the column titles of the tab on display, so what can be completed
        // differs between tabs.
        std::vector<std::string> titles;
        for (const tui::TableColumn& c : current().table.Rows().Columns()) titles.push_back(c.Title);
        Completion done = CompleteDashCommand(command_, titles);
        command_ = std::move(done.line);
        choices_ = std::move(done.choices);
    } else if (is(key, "backspace")) {
        // Backspace on an empty line closes the prompt; the call that follows leaves the empty
        // text empty.
        if (command_.empty()) mode_ = Mode::Browse;
        command_ = withoutLastRune(command_);
        choices_.clear();
    } else if (is(key, "ctrl+u")) {
        command_.clear();
        choices_.clear();
    } else if (key.type == tui::KeyType::Runes || key.type == tui::KeyType::Space) {
        command_ += typedText(key);
        choices_.clear();
    }
    return {};
}

// Runs one finished line against the current tab. A line that can't be parsed or names no column
// changes nothing but the tab's message, which the status line then shows in full.
tui::Cmd DashboardModel::runCommand(std::string_view line) {
    auto command = ParseDashCommand(line);
    if (!command) {
        current().message = tui::Printable(command.error().text());
        return {};
    }
    tui::Table& table = current().table;
    switch (command->kind) {
        case DashCommand::Kind::Quit: return tui::Quit();
        case DashCommand::Kind::Tab: return switchTo(command->tab);
        case DashCommand::Kind::Filter: table.SetFilter(command->text); return {};
        case DashCommand::Kind::Sort: {
            const auto& columns = table.Rows().Columns();
            for (std::size_t c = 0; c < columns.size(); ++c) {
                // Titles are compared without regard to ASCII case, so "name" finds a column
                // titled "NAME". The first match wins.
                if (!sameWord(columns[c].Title, command->text)) continue;
                table.SetSort(static_cast<int>(c), command->descending);
                return {};
            }
            std::string titles;
            for (const tui::TableColumn& c : columns) titles += (titles.empty() ? "" : " ") + c.Title;
            current().message = fmt::format("No column {} in {}; the columns are {}", tui::Printable(command->text),
                                   TabTitle(tab_), titles);
            return {};
        }
    }
    return {};
}

tui::Cmd DashboardModel::onConfirmKey(const tui::KeyMsg& key) {
    // The question is over whatever key was pressed, so the mode and the pending names are cleared
    // before the answer is looked at. Anything but a lower-case "y" keeps the nodes.
    mode_ = Mode::Browse;
    std::vector<std::string> names = std::exchange(confirmNames_, {});
    const bool several = std::exchange(confirmSeveral_, false);
    if (!is(key, "y")) {
        // askRemove opens the question with at least one name, which is what makes front() valid
        // in the single case.
        current().message = several ? fmt::format("Kept {} {}", names.size(), names.size() == 1 ? "node" : "nodes")
                                    : "Kept node " + tui::Printable(names.front());
        return {};
    }
    removal_.emplace();
    removal_->names = std::move(names);
    removal_->several = several;
    return removeNext();
}

// Starts the removal of the node at `next` and returns; onRemoved then counts it and calls here
// again. Nodes thus go one at a time, and three of them show 0/3, 1/3 and 2/3. Needs removal_ set
// and `next` below the number of names.
tui::Cmd DashboardModel::removeNext() {
    const Removal& r = *removal_;
    // Copied, because the worker and both lambdas use the name after this call has returned.
    const std::string name = r.names[r.next];
    std::string& message = tabs_[static_cast<int>(DashTab::Nodes)].message;
    message = r.several ? fmt::format("Removing nodes: {}/{}…", r.next, r.names.size())
                        : "Removing node " + tui::Printable(name) + "…";
    BackendPtr backend = backend_;
    // The empty kind keeps this work from superseding, or being superseded by, other work: a
    // removal must run to its answer or the chain in onRemoved would stop.
    return offLoop(
        "", server_, [backend, name](const quarl::Server& server) -> tui::Msg {
            return DashRemovedMsg{name, backend->RemoveNode(server, name)};
        },
        [name](quarl::Error e) -> tui::Msg { return DashRemovedMsg{name, quarl::fail(std::move(e))}; });
}

// detailMatch_ counts lines from 0 and is negative when nothing was found, in which case the pane
// stays where it is.
void DashboardModel::findInDetail(int from) {
    detailMatch_ = FindLine(detailText_, detailQuery_, from);
    if (detailMatch_ >= 0) detail_.SetYOffset(detailMatch_);
}

tui::Cmd DashboardModel::onDetailKey(const tui::KeyMsg& key) {
    // While a search is typed, all keys belong to it: "q" and "g" are letters, and esc ends the
    // search but leaves the pane open.
    if (detailSearching_) {
        if (is(key, "esc")) {
            detailSearching_ = false;
            detailQuery_.clear();
            detailMatch_ = -1;
        } else if (is(key, "enter")) {
            detailSearching_ = false;
            findInDetail(detail_.YOffset());
        } else if (is(key, "backspace")) {
            detailQuery_ = withoutLastRune(detailQuery_);
        } else if (key.type == tui::KeyType::Runes || key.type == tui::KeyType::Space) {
            detailQuery_ += typedText(key);
        }
        return {};
    }
    if (is(key, "/")) {
        detailSearching_ = true;
        detailQuery_.clear();
        detailMatch_ = -1;
        return {};
    }
    if (is(key, "n") && !detailQuery_.empty()) {
        findInDetail(detail_.YOffset() + 1);
        return {};
    }
    if (is(key, "q")) return tui::Quit();
    if (is(key, "esc") || is(key, "enter")) {
        mode_ = Mode::Browse;
        // Raising the number makes onDetail drop the answer even if another pane has been opened
        // by the time it comes.
        ++detailSeq_;  // a late answer finds the pane closed
        return {};
    }
    if (is(key, "g") || is(key, "home")) detail_.GotoTop();
    else if (is(key, "G") || is(key, "end")) detail_.GotoBottom();
    else return detail_.Update(key);
    return {};
}

tui::Cmd DashboardModel::onRows(const DashRowsMsg& msg) {
    TabState& t = tabs_[static_cast<int>(msg.tab)];
    // The number was raised when the latest request for this tab began, so an answer carrying a
    // smaller one is dropped before it can touch the loading flag.
    if (msg.seq != t.seq) return {};  // a newer request is on its way
    t.loading = false;
    if (msg.rows) {
        t.table.SetRows(*msg.rows);
        t.refreshedAt = options_.now();
        t.failedAt.reset();
        t.error.clear();
    } else {
        // The old rows and refreshedAt stay, so the user keeps the last good list, which
        // StatusLine marks as stale. The next success clears the failure again.
        t.failedAt = options_.now();
        t.error = fmt::format("Failed to get {}s: {}", RowNoun(msg.tab), tui::Printable(msg.rows.error().text()));
    }
    // The timer restarts from the answer, not from the request: with a refresh of 5 s and fetches
    // of 2 s, one begins about every 7 s. An answer for a hidden tab starts no timer, as that
    // would replace the one for the tab on display.
    return msg.tab == tab_ ? scheduleTick() : tui::Cmd();
}

tui::Cmd DashboardModel::onDetail(const DashDetailMsg& msg) {
    if (msg.seq != detailSeq_ || mode_ != Mode::Detail) return {};
    // detailText_ is kept beside the pane's content because findInDetail searches it; both must be
    // set together or line numbers would not match.
    detailText_ = msg.text ? *msg.text
                           : "Failed to get the details of node " + tui::Printable(detailTitle_) + ": " + tui::Printable(msg.text.error().text());
    detail_.SetContent(detailText_);
    return {};
}

tui::Cmd DashboardModel::onRemoved(const DashRemovedMsg& msg) {
    // The outcome belongs to the nodes tab, whichever tab shows now.
    std::string& message = tabs_[static_cast<int>(DashTab::Nodes)].message;
    // A single removal reports its own outcome at once, while one begun from marks gathers results
    // and reports at the end.
    if (!removal_ || !removal_->several) {
        removal_.reset();
        if (msg.status) message = "Removed node " + tui::Printable(msg.name);
        else message = "Failed to remove node " + tui::Printable(msg.name) + ": " + tui::Printable(msg.status.error().text());
        if (tab_ != DashTab::Nodes) return load(DashTab::Nodes);
        return refreshNow();
    }
    Removal& r = *removal_;
    // A failure is noted and the rest still go ahead. With three names and the second refused, the
    // message reads "Removed 2 of 3 nodes", followed by the names and the reason.
    if (msg.status) r.removed.push_back(tui::Printable(msg.name));
    else r.failed.push_back(tui::Printable(msg.name) + " (" + tui::Printable(msg.status.error().text()) + ")");
    if (++r.next < r.names.size()) return removeNext();
    // Done: which went, and which did not and why.
    const std::size_t total = r.names.size();
    if (r.failed.empty()) {
        message = fmt::format("Removed {} {}: {}", total, total == 1 ? "node" : "nodes", firstFew(r.removed));
    } else {
        message = fmt::format("Removed {} of {} nodes{}{}; failed: {}", r.removed.size(), total,
                              r.removed.empty() ? "" : ": ", firstFew(r.removed), firstFew(r.failed));
    }
    // Cleared once the summary is built from it. As long as removal_ is set, askRemove turns down
    // a new removal.
    removal_.reset();
    tabs_[static_cast<int>(DashTab::Nodes)].table.ClearMarks();
    if (tab_ != DashTab::Nodes) return load(DashTab::Nodes);
    return refreshNow();
}

// Begins a fetch for one tab, which need not be the one on display. A tab already loading gets no
// second request; the answer on its way clears the flag and, for the tab shown, starts the timer.
tui::Cmd DashboardModel::load(DashTab tab) {
    TabState& t = tabs_[static_cast<int>(tab)];
    if (t.loading) return {};
    t.loading = true;
    const std::uint64_t seq = ++t.seq;
    // The rows showing are shared with the work, which compares the new ones with them.
    tui::TableRowsPtr previous = t.table.RowsPtr();
    BackendPtr backend = backend_;
    // Read here on the loop's side and handed over as a value, so the worker doesn't call
    // options_.
    Clock::time_point now = options_.now();
    return offLoop(
        fmt::format("rows {}", static_cast<int>(tab)), server_,
        [tab, seq, previous, backend, now](const quarl::Server& server) -> tui::Msg {
            // An empty table counts as no earlier rows, so the first fetch is given nullptr and
            // has nothing to compare with.
            return DashRowsMsg{tab, seq, FetchRows(tab, *backend, server, now, previous->Size() > 0 ? previous.get() : nullptr)};
        },
        [tab, seq](quarl::Error e) -> tui::Msg { return DashRowsMsg{tab, seq, quarl::fail(std::move(e))}; });
}

tui::Cmd DashboardModel::refreshNow() {
    ++tickGeneration_;  // the timer starts again after this refresh
    return load(tab_);
}

// A refresh interval of zero or less turns the timer off. Otherwise the tick carries the
// generation it was made in: if it holds 4 and "r" raises the count to 5, update() ignores it when
// it fires.
tui::Cmd DashboardModel::scheduleTick() {
    if (options_.refresh.count() <= 0) return {};
    const std::uint64_t generation = ++tickGeneration_;
    return tui::Tick(options_.refresh, [generation]() -> tui::Msg { return DashTickMsg{generation}; });
}

// Picking the tab already shown does nothing. Another one keeps its old rows on display while
// refreshNow fetches new ones, and the timer of the tab left behind is cancelled.
tui::Cmd DashboardModel::switchTo(DashTab tab) {
    if (tab == tab_) return {};
    tab_ = tab;
    return refreshNow();
}

void DashboardModel::cycleSort(int step) {
    tui::Table& table = current().table;
    const int columns = table.Rows().ColumnCount();
    if (columns == 0) return;
    // Adding the column count before the second remainder brings a negative step back into range:
    // from column 0 of 5, step -1 gives -1, then 4. The new column starts unreversed.
    table.SetSort(((table.SortColumn() + step) % columns + columns) % columns, false);
}

tui::Cmd DashboardModel::openDetail() {
    const tui::Table& table = current().table;
    auto row = table.Selected();
    if (!row) return {};
    mode_ = Mode::Detail;
    detailSearching_ = false;
    detailQuery_.clear();
    detailMatch_ = -1;
    // A copy of the key, since a refresh may replace the rows while the pane is open.
    detailTitle_ = std::string(table.Rows().Key(*row));
    // Raised for the tabs without a request too, so that a node's late answer can't overwrite the
    // text of another pane.
    const std::uint64_t seq = ++detailSeq_;
    if (tab_ != DashTab::Nodes) {
        // Outside the nodes tab the rows already carry their detail text, so the pane is filled
        // without a request.
        detailText_ = std::string(table.Rows().Detail(*row));
        detail_.SetContent(detailText_);
        detail_.GotoTop();
        return {};
    }
    detailText_ = "Fetching the details of node " + tui::Printable(detailTitle_) + "…";
    detail_.SetContent(detailText_);
    detail_.GotoTop();
    BackendPtr backend = backend_;
    std::string name = detailTitle_;
    // Opening another node supersedes a fetch still running under the same kind, so paging through
    // details doesn't pile up requests.
    return offLoop(
        "detail", server_, [backend, name, seq](const quarl::Server& server) -> tui::Msg {
            return DashDetailMsg{seq, FetchNodeDetail(*backend, server, name)};
        },
        [seq](quarl::Error e) -> tui::Msg { return DashDetailMsg{seq, quarl::fail(std::move(e))}; });
}

tui::Cmd DashboardModel::openAddForm() {
    if (!mayChange("adding nodes")) return {};
    if (tab_ != DashTab::Nodes) {
        current().message = fmt::format("{} are read-only here", TabTitle(tab_));
        return {};
    }
    addForm_ = NewNodeForm();
    mode_ = Mode::AddNode;
    // A braced list is evaluated from left to right, so the form has its size before it is
    // started.
    return tui::Batch({addForm_->Update(tui::WindowSizeMsg{width_, bodyHeight()}), addForm_->Init()});
}

// Keys go to the form until SendsForm says that one submits it; esc closes it from any field.
tui::Cmd DashboardModel::onAddKey(const tui::KeyMsg& key) {
    if (is(key, "esc")) {
        mode_ = Mode::Browse;
        addForm_.reset();  // a late answer still refreshes the list
        return {};
    }
    if (!SendsForm(*addForm_, key)) return addForm_->Update(key);
    // A second enter while the request is out is swallowed, which keeps one form from creating the
    // node twice.
    if (addForm_->Submitting()) return {};
    addForm_->SetSubmitting(true);
    BackendPtr backend = backend_;
    // The inputs are copied for the worker, as esc may destroy the form before the request is
    // done.
    quarl::NewVM vm = addForm_->GetInputs();
    return offLoop(
        "", server_, [backend, vm](const quarl::Server& server) -> tui::Msg {
            return DashAddedMsg{backend->NewNode(server, vm)};
        },
        [](quarl::Error e) -> tui::Msg { return DashAddedMsg{quarl::fail(std::move(e))}; });
}

tui::Cmd DashboardModel::onAdded(const DashAddedMsg& msg) {
    tabs_[static_cast<int>(DashTab::Nodes)].message = NewNodeOutcome(msg.status);
    // The form may have been closed with esc by now; then the mode is left alone and just the
    // message and the list change.
    if (mode_ == Mode::AddNode) {
        mode_ = Mode::Browse;
        addForm_.reset();
    }
    // The next refresh shows the new row, marked "+".
    if (tab_ != DashTab::Nodes) return load(DashTab::Nodes);
    return refreshNow();
}

// Tells whether changes are allowed and, if not, says so in the current tab's message. `what` must
// read as the subject of that sentence, such as "removing nodes".
bool DashboardModel::mayChange(std::string_view what) {
    if (!options_.readOnly) return true;
    current().message = fmt::format("Read-only: {} is turned off", what);
    return false;
}

// Decides which nodes are meant and opens the question; nothing is removed until onConfirmKey gets
// its "y". Marks take precedence over the selected row.
tui::Cmd DashboardModel::askRemove() {
    if (!mayChange("removing nodes")) return {};
    if (tab_ != DashTab::Nodes) {
        current().message = fmt::format("{} are read-only here", TabTitle(tab_));
        return {};
    }
    // One removal at a time: removal_ holds the progress that onRemoved reads, and a second would
    // overwrite it.
    if (removal_) {
        current().message = fmt::format("Still removing nodes: {}/{}…", removal_->next, removal_->names.size());
        return {};
    }
    const tui::Table& table = current().table;
    if (table.MarkedCount() > 0) {
        // The marked nodes, but those already gone.
        std::vector<std::string> names = table.MarkedKeys();
        std::erase_if(names, [&](const std::string& n) {
            auto row = table.Rows().Find(n);
            return row && table.Rows().Mark(*row) == tui::RowMark::Gone;
        });
        if (names.empty()) {
            current().message = "The marked nodes are already gone";
            return {};
        }
        confirmNames_ = std::move(names);
        // Set even when a single node is marked, because this flag chooses the summary wording and
        // the clearing of marks in onRemoved, not the number of names.
        confirmSeveral_ = true;
        mode_ = Mode::Confirm;
        return {};
    }
    auto row = table.Selected();
    if (!row) return {};
    if (table.Rows().Mark(*row) == tui::RowMark::Gone) {
        current().message = "Node " + tui::Printable(table.Rows().Key(*row)) + " is already gone";
        return {};
    }
    // The name is fixed when the question opens, so a refresh that moves the selection can't
    // change which node "y" removes.
    confirmNames_ = {std::string(table.Rows().Key(*row))};
    confirmSeveral_ = false;
    mode_ = Mode::Confirm;
    return {};
}

void DashboardModel::drawTabBar(const tui::Region& line) const {
    int at = 0;
    for (int i = 0; i < kDashTabs; ++i) {
        std::string label = fmt::format(" {} {} ", i + 1, TabTitle(static_cast<DashTab>(i)));
        const bool shown = i == static_cast<int>(tab_);
        // Put returns how far it wrote, which places the next label and finally the badge right
        // behind the one before.
        at += line.Put(0, at, label, shown ? tui::CellStyle{{}, {}, tui::kReverse | tui::kBold} : tui::CellStyle{});
    }
    const std::string badge = filterBadge();
    if (!badge.empty()) line.Put(0, at, badge);
}

// For a filter "web" that leaves 3 of 40 rows the badge reads "filter web: 3 of 40"; without a
// filter it is empty and drawTabBar adds nothing.
std::string DashboardModel::filterBadge() const {
    const tui::Table& table = current().table;
    if (table.Filter().empty()) return "";
    return fmt::format("   filter {}: {} of {}", tui::Printable(table.Filter()), table.VisibleCount(), table.Rows().Size());
}

std::string DashboardModel::helpText() const {
    std::vector<std::string> lines = {"Keys (esc closes)", ""};
    for (const KeyHelp& k : kKeys)
        if (!(k.changes && options_.readOnly)) lines.push_back(fmt::format("  {:<12} {}", k.keys, k.what));
    return tui::JoinLines(lines);
}

void DashboardModel::drawBody(const tui::Region& area) const {
    if (mode_ == Mode::Help) {
        area.PutLines(0, 0, helpText());
    } else if (mode_ == Mode::AddNode) {
        area.Draw(0, 0, addForm_->View());
    } else if (mode_ == Mode::Detail) {
        area.Put(0, 0, fmt::format("{} {} (esc closes)", capitalized(RowNoun(tab_)), detailTitle_),
                 tui::CellStyle{{}, {}, tui::kBold});
        detail_.Draw(area.Sub(1, 0, area.Height() - 1, area.Width()));
    } else {
        const TabState& t = current();
        // A table without columns has not been filled yet. If its first fetch failed the body
        // stays blank, and the status line gives the cause.
        if (t.table.Rows().ColumnCount() == 0) {
            if (t.loading) area.Put(0, 0, "Fetching " + std::string(RowNoun(tab_)) + "s…");
        } else {
            t.table.Draw(area);
        }
    }
}

std::string DashboardModel::PromptLine() const {
    const tui::Table& table = current().table;
    switch (mode_) {
        case Mode::Filtering: return "/" + tui::Printable(table.Filter()) + "█";
        case Mode::Confirm: {
            // The single and the plural question follow confirmSeveral_, as onConfirmKey does for
            // its reply.
            if (!confirmSeveral_) return "Remove node " + tui::Printable(confirmNames_.front()) + "? (y/N)";
            return fmt::format("Remove {} {}? (y/N)  {}", confirmNames_.size(),
                               confirmNames_.size() == 1 ? "node" : "nodes",
                               firstFew(confirmNames_, [](std::string_view n) { return tui::Printable(n); }));
        }
        case Mode::Detail:
            // Tested first because detailMatch_ is -1 while the query is being typed, which would
            // otherwise already read as "Not found".
            if (detailSearching_) return "/" + tui::Printable(detailQuery_) + "█";
            if (!detailQuery_.empty() && detailMatch_ < 0) return "Not found: " + tui::Printable(detailQuery_) + " • / search • esc close";
            if (!detailQuery_.empty())
                return fmt::format("/{}: line {} • n next • / search • esc close", tui::Printable(detailQuery_), detailMatch_ + 1);
            return "↑/↓ pgup/pgdn scroll • / search • esc close • q quit";
        case Mode::Help: return "esc close • q quit";
        case Mode::AddNode: return "tab/↑/↓ move • enter on the last field adds the node • esc close";
        case Mode::Command: {
            std::string line = ":" + tui::Printable(command_) + "█";
            if (!choices_.empty()) {
                line += "  ";
                for (const std::string& c : choices_) line += " " + c;
            }
            return line;
        }
        case Mode::Browse: break;
    }
    if (!table.Filter().empty()) return "filter: " + tui::Printable(table.Filter()) + " (/ edit • esc clear)";
    // The hint leaves out "a" and "d" in read-only mode, in step with the help text.
    if (options_.readOnly) return "? keys • / filter • : command • s sort • enter details • r refresh • q quit";
    return "? keys • / filter • : command • s sort • enter details • a add • d remove • r refresh • q quit";
}

// statusRows may cut this line at the end when all is well, so the order of the parts decides what
// a narrow window loses.
std::string DashboardModel::StatusLine() const {
    // What a narrow window cuts off comes last: the time of the refresh.
    const TabState& t = current();
    std::string line = server_.Context.empty() ? "" : "context " + server_.Context + " │ ";
    // A client certificate path is what tells the two kinds of connection apart here.
    line += fmt::format("{} ({})", tui::Printable(server_.BaseURL),
                        server_.PemPath.empty() ? "plain HTTP" : "mutual TLS");
    if (options_.readOnly) line += " │ read-only";
    line += fmt::format(" │ {}/{} {}s", t.table.VisibleCount(), t.table.Rows().Size(), RowNoun(tab_));
    if (t.table.MarkedCount() > 0) line += fmt::format(" │ {} marked", t.table.MarkedCount());
    if (!t.message.empty()) line += " │ " + t.message;
    line += " │ refreshed " + (t.refreshedAt ? clockTime(*t.refreshedAt) : std::string("never"));
    // refreshedAt and failedAt can both be set: the first dates the rows on display, the second
    // the latest attempt.
    if (t.failedAt) {
        // The rows shown are the last good refresh's; the cause comes last, in full.
        if (t.table.Rows().Size() > 0) line += " (stale)";
        line += fmt::format(" │ failed {} │ error: {}", clockTime(*t.failedAt), t.error);
    }
    if (t.loading) line += " …";
    return line;
}

// Draws what the height allows, giving up the body first, then the prompt, then the status. With
// 24 rows and one status row, the tabs are on row 0, the body on 1 to 21, the prompt on 22 and the
// status on 23.
tui::Canvas DashboardModel::View() const {
    tui::Canvas screen(width_, height_);
    const int body = bodyHeight();
    if (height_ >= 1) drawTabBar(screen.Sub(0, 0, 1, width_));
    if (height_ >= 4 && body > 0) drawBody(screen.Sub(1, 0, body, width_));
    if (height_ >= 3) screen.Put(1 + body, 0, PromptLine());
    if (height_ >= 2) {
        const tui::CellStyle status{{}, {}, static_cast<std::uint8_t>(tui::kReverse | (current().error.empty() ? 0 : tui::kBold))};
        std::vector<std::string> rows = statusRows();
        // A window too small for all of them keeps the first.
        const int shown = std::min(static_cast<int>(rows.size()), std::max(height_ - 2, 1));
        // The status is anchored to the bottom edge and filled before the text goes in, so short
        // rows are highlighted over the full width.
        tui::Region lines = screen.Sub(height_ - shown, 0, shown, width_);
        lines.Fill(status);
        for (int i = 0; i < shown; ++i) lines.PutCut(i, 0, rows[static_cast<std::size_t>(i)], width_, status);
    }
    return screen;
}

}  // namespace ui
