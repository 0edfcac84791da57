// Throughput of the dump text in both directions, in bytes of device data per
// second, from 1 KiB to 64 MiB (linear growth shows as a flat rate).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "text/dump_text.h"

namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // A fixed seed gives every run the same bytes, so results compare across runs.
    std::mt19937 random(1);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

void BM_FormatDumpText(benchmark::State& state) {
    // range(0) is the byte count: 1 KiB growing by factors of 8, plus the 64 MiB end.
    const auto bytes = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = FormatDumpText(bytes.data(), 0, static_cast<std::int32_t>(bytes.size()));
        benchmark::DoNotOptimize(text.data());
    }
    // Device bytes are counted, not text bytes, so both benchmarks report in the same unit.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ParseDumpText(benchmark::State& state) {
    const auto bytes = RandomBytes(static_cast<std::size_t>(state.range(0)));
    // The text is built once outside the loop, so only parsing is timed.
    const std::string text = FormatDumpText(bytes.data(), 0, static_cast<std::int32_t>(bytes.size()));
    for (auto _ : state) {
        // max equals the byte count, so no parsed byte is dropped.
        ParsedDump parsed = ParseDumpText(text, static_cast<std::int32_t>(bytes.size()));
        benchmark::DoNotOptimize(parsed.bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_FormatDumpText)->RangeMultiplier(8)->Range(1 << 10, 64 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseDumpText)->RangeMultiplier(8)->Range(1 << 10, 64 << 20)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
