// The terminal UI's work per keystroke should follow what is on the screen,
// not how much content there is: a scroll step over 100,000 lines against
// 100, and a filter keystroke over 10,000 list items against 100.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "tui/list.h"
#include "tui/program.h"
#include "tui/viewport.h"

namespace {

// Node-list JSON of about `lines` lines, as the node view shows it.
std::string nodeJson(int lines) {
    std::string out = "[";
    for (int i = 0; (i + 1) * 5 < lines; ++i) {
        out += fmt::format("\n    {{\n        \"NodeName\": \"node-{:06}\",\n        \"PoolName\": \"pool-{}\",\n"
                           "        \"LaunchTime\": \"2024-05-06T07:08:09Z\"\n    }},",
                           i, i % 10);
    }
    return out + "\n]";
}

void ViewportScrollAndView(benchmark::State& state) {
    tui::Viewport area;
    area.Width = 80;
    area.Height = 18;
    area.SetContent(nodeJson(static_cast<int>(state.range(0))));
    const tui::KeyMsg down = tui::KeyMsg::Type(tui::KeyType::Down);
    for (auto _ : state) {
        if (area.AtBottom()) area.GotoTop();
        area.Update(down);
        benchmark::DoNotOptimize(area.View());
    }
    state.counters["lines"] = area.TotalLines();
}
BENCHMARK(ViewportScrollAndView)->Arg(100)->Arg(100000);

struct ListModel {
    tui::List list;
    tui::Cmd Init() { return {}; }
    tui::Cmd Update(const tui::Msg& msg) { return list.Update(msg); }
    tui::Canvas View() const { return list.View(); }
};

std::vector<tui::ListItem> nodeItems(int count) {
    std::vector<tui::ListItem> items;
    for (int i = 0; i < count; ++i) {
        std::string title = fmt::format("node-{:05} pool-{}", i, i % 7);
        items.push_back({title, "started 2024-05-06", title});
    }
    return items;
}

// One keystroke while typing a filter: the list's update, the filter run it
// asks for, its result, and the redraw; the next keystroke takes it back.
void ListFilterKeystroke(benchmark::State& state) {
    ListModel m{tui::List(nodeItems(static_cast<int>(state.range(0))), 80, 24)};
    tui::Deliver(m, tui::KeyMsg::Runes("/"));
    tui::Deliver(m, tui::KeyMsg::Runes("1"));
    const tui::KeyMsg typed = tui::KeyMsg::Runes("3"), erase = tui::KeyMsg::Type(tui::KeyType::Backspace);
    bool forward = true;
    for (auto _ : state) {
        tui::Deliver(m, forward ? typed : erase);
        forward = !forward;
        benchmark::DoNotOptimize(m.View());
    }
}
BENCHMARK(ListFilterKeystroke)->Arg(100)->Arg(10000);

// A filter text unlike any typed before, pasted over the cleared filter line:
// every item is matched afresh, so this cost grows with the item count.
void ListFilterFresh(benchmark::State& state) {
    ListModel m{tui::List(nodeItems(static_cast<int>(state.range(0))), 80, 24)};
    tui::Deliver(m, tui::KeyMsg::Runes("/"));
    const tui::KeyMsg clear = tui::KeyMsg::Type(tui::KeyType::CtrlU);
    int next = 0;
    for (auto _ : state) {
        tui::KeyMsg paste = tui::KeyMsg::Runes(fmt::format("{:04}", next));
        paste.paste = true;
        next = (next + 1) % 10000;
        tui::Deliver(m, clear);
        tui::Deliver(m, paste);
        benchmark::DoNotOptimize(m.View());
    }
}
BENCHMARK(ListFilterFresh)->Arg(100)->Arg(10000);

}  // namespace
