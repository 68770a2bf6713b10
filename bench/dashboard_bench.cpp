// The dashboard with many nodes: a keystroke (move, filter, sort) handled and
// drawn must fit in a frame, 16 ms, at 100,000 rows; a refresh is built off
// the loop and only applied on it.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "quarl/codec.h"
#include "ui/dashboard.h"

namespace {

quarl::Vector<quarl::NodeSimpleInfo> nodes(int count, int generation = 0) {
    quarl::Vector<quarl::NodeSimpleInfo> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Every 50th node moves pool from one generation to the next.
        const int pool = (i % 50 == 0 ? i + generation : i) % 12;
        out.push_back({fmt::format("node-{:06}", (i * 7919) % count), fmt::format("pool-{}", pool),
                       fmt::format("2024-05-{:02}T{:02}:{:02}:00Z", 1 + i % 28, i % 24, i % 60)});
    }
    return out;
}

// A dashboard showing `count` nodes in 80x24, loaded as the loop would load it.
std::unique_ptr<ui::DashboardModel> dashboard(int count) {
    auto backend = std::make_shared<ui::Backend>();
    auto list = std::make_shared<const quarl::Vector<quarl::NodeSimpleInfo>>(nodes(count));
    backend->GetNodes = [list](const quarl::Server&) -> quarl::Result<quarl::List<quarl::NodeSimpleInfo>> {
        return *list;
    };
    quarl::Server server;
    server.BaseURL = "http://head:5000";
    ui::DashboardOptions options;
    options.refresh = std::chrono::milliseconds(0);
    auto m = std::make_unique<ui::DashboardModel>(server, options, backend);
    m->Update(tui::WindowSizeMsg{80, 24});
    for (const tui::Cmd& work : tui::RunImmediate(m->Init()).works) m->Update(work.make());
    return m;
}

void keystrokes(benchmark::State& state, const std::vector<tui::KeyMsg>& prefix, const std::vector<tui::KeyMsg>& cycle) {
    auto m = dashboard(static_cast<int>(state.range(0)));
    for (const tui::KeyMsg& k : prefix) m->Update(k);
    std::size_t next = 0;
    for (auto _ : state) {
        m->Update(cycle[next]);
        next = (next + 1) % cycle.size();
        benchmark::DoNotOptimize(m->View());
    }
    state.counters["rows"] = m->CurrentTable().Rows().Size();
}

tui::KeyMsg key(const char* text) { return tui::KeyMsg::Runes(text); }

// Down and up through the table: the same cost at any size.
void DashboardMoveKeystroke(benchmark::State& state) {
    keystrokes(state, {}, {tui::KeyMsg::Type(tui::KeyType::Down), tui::KeyMsg::Type(tui::KeyType::PgDown),
                           tui::KeyMsg::Type(tui::KeyType::Up)});
}
BENCHMARK(DashboardMoveKeystroke)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Typing the filter "node-1" and taking it back a character at a time: each
// keystroke scores the rows the shorter filter left (all of them for the
// first character) and orders the matches.
void DashboardFilterKeystroke(benchmark::State& state) {
    const tui::KeyMsg back = tui::KeyMsg::Type(tui::KeyType::Backspace);
    keystrokes(state, {key("/")},
               {key("n"), key("o"), key("d"), key("e"), key("-"), key("1"), back, back, back, back, back, back});
}
BENCHMARK(DashboardFilterKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same with a column filter: "pool:pool-1" typed and taken back.
void DashboardColumnFilterKeystroke(benchmark::State& state) {
    const tui::KeyMsg back = tui::KeyMsg::Type(tui::KeyType::Backspace);
    keystrokes(state, {key("/"), key("p"), key("o"), key("o"), key("l"), key(":")},
               {key("p"), key("o"), key("o"), key("l"), key("-"), key("1"), back, back, back, back, back, back});
}
BENCHMARK(DashboardColumnFilterKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond);

// The fuzzy name filter, "~node-1" typed and taken back.
void DashboardFuzzyFilterKeystroke(benchmark::State& state) {
    const tui::KeyMsg back = tui::KeyMsg::Type(tui::KeyType::Backspace);
    keystrokes(state, {key("/"), key("~")},
               {key("n"), key("o"), key("d"), key("e"), key("-"), key("1"), back, back, back, back, back, back});
}
BENCHMARK(DashboardFuzzyFilterKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond);

// Marking every row and clearing the marks again.
void DashboardMarkAllKeystroke(benchmark::State& state) {
    keystrokes(state, {}, {key("*"), tui::KeyMsg::Type(tui::KeyType::Esc)});
}
BENCHMARK(DashboardMarkAllKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opening a node's detail pane, its answer arriving (the YAML of a detailed
// record) and closing it: three updates and draws per iteration.
void DashboardDetailKeystroke(benchmark::State& state) {
    auto m = dashboard(static_cast<int>(state.range(0)));
    quarl::NodeDetailedInfo info;
    info.NodeName = "node-000001";
    info.VM.State = "running";
    info.VM.LaunchTime = quarl::Duration{4601000000000};
    const std::string yaml = *quarl::writeYaml(info);
    std::uint64_t seq = 0;
    for (auto _ : state) {
        m->Update(tui::KeyMsg::Type(tui::KeyType::Enter));
        benchmark::DoNotOptimize(m->View());
        m->Update(ui::DashDetailMsg{++seq, yaml});
        benchmark::DoNotOptimize(m->View());
        m->Update(tui::KeyMsg::Type(tui::KeyType::Esc));
        ++seq;
        benchmark::DoNotOptimize(m->View());
    }
}
BENCHMARK(DashboardDetailKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond);

// The first rows: the list decoded into rows and drawn once.
void DashboardFirstRows(benchmark::State& state) {
    for (auto _ : state) {
        auto m = dashboard(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(m->View());
    }
}
BENCHMARK(DashboardFirstRows)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Sorting by the next column, and reversing: the orders were made with the rows.
void DashboardSortKeystroke(benchmark::State& state) {
    keystrokes(state, {}, {key("s"), key("S")});
}
BENCHMARK(DashboardSortKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond);

// A sort keystroke while a filter that matches every row is applied: the
// matches are ordered by score, then by the new column.
void DashboardSortFilteredKeystroke(benchmark::State& state) {
    keystrokes(state, {key("/"), key("n"), tui::KeyMsg::Type(tui::KeyType::Enter)}, {key("s"), key("S")});
}
BENCHMARK(DashboardSortFilteredKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond);

// A refresh: the worker's part (the rows compared with the last refresh,
// sort orders, filter index) and the loop's part (the rows put in place, the
// selection found again, the redraw).
void DashboardRefreshBuild(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto previous = ui::NodeRows(nodes(count, 0), ui::Clock::now(), nullptr);
    const auto next = nodes(count, 1);
    for (auto _ : state) benchmark::DoNotOptimize(ui::NodeRows(next, ui::Clock::now(), previous.get()));
}
BENCHMARK(DashboardRefreshBuild)->Arg(100000)->Unit(benchmark::kMillisecond);

void DashboardRefreshApply(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const tui::TableRowsPtr generations[2] = {ui::NodeRows(nodes(count, 0), ui::Clock::now(), nullptr),
                                              ui::NodeRows(nodes(count, 1), ui::Clock::now(), nullptr)};
    auto m = dashboard(count);
    m->Update(tui::KeyMsg::Type(tui::KeyType::PgDown));
    std::uint64_t seq = 1;
    for (auto _ : state) {
        // Each answer is the latest one asked for: ask, then answer.
        m->Update(tui::KeyMsg::Runes("r"));
        ++seq;
        m->Update(ui::DashRowsMsg{ui::DashTab::Nodes, seq, generations[seq % 2]});
        benchmark::DoNotOptimize(m->View());
    }
}
BENCHMARK(DashboardRefreshApply)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
