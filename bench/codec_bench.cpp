// Decoding and writing a 100,000-node list, the largest answer the client
// handles. Throughput is reported per byte of JSON text.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

#include "quarl/codec.h"
#include "quarl/records.h"

namespace {

// Times JSON decoding and encoding on a list that comes out the same from every build. The decode
// cases write it once in the style under test and parse that text repeatedly, so indentation
// changes the bytes read but not the records. Building the list stays outside the timed loops.
quarl::NodeList nodeList() {
    quarl::NodeList list;
    list.VMs.emplace();
    list.VMs->reserve(100000);
    // Item 12, for example, becomes node-000012 in pool-2.
    for (int i = 0; i < 100000; ++i)
        list.VMs->push_back({fmt::format("node-{:06}", i), fmt::format("pool-{}", i % 10), "2024-05-06T07:08:09Z"});
    return list;
}

void decode(benchmark::State& state, quarl::JsonStyle style) {
    const std::string json = *quarl::writeJson(nodeList(), style);
    for (auto _ : state) {
        // Declared inside the loop so each pass decodes into an empty value; destroying it is
        // timed too.
        quarl::NodeList out;
        if (!quarl::readJsonExact(json, out)) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

void BM_DecodeNodeListCompact(benchmark::State& state) { decode(state, quarl::JsonStyle::Compact); }
void BM_DecodeNodeListFourSpaces(benchmark::State& state) { decode(state, quarl::JsonStyle::FourSpaces); }

void BM_WriteNodeListFourSpaces(benchmark::State& state) {
    const quarl::NodeList list = nodeList();
    std::size_t size = 0;
    for (auto _ : state) {
        auto text = quarl::writeJson(list, quarl::JsonStyle::FourSpaces);
        // The list never changes, so the last length serves for every pass in the byte total.
        size = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

BENCHMARK(BM_DecodeNodeListCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeNodeListFourSpaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNodeListFourSpaces)->Unit(benchmark::kMillisecond);

}  // namespace
