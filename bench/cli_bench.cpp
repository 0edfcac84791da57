// vnxcam's own cost per library call: "asic read 0 4096" through the whole
// program (parsing, session, dump text) against the same 4096 bare calls of
// VNX_ReadASICRegister, both answered by the simulator without a call log.
#include <benchmark/benchmark.h>

#include <sstream>

#include "cli/program/run.h"
#include "device/VnxCamLib.h"
#include "simulator/control.h"

namespace {

constexpr int kRegisters = 4096;

// Seconds per library call, from the CPU time of each iteration.
benchmark::Counter PerCall() {
    return benchmark::Counter(kRegisters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Quiet() {
    sim::Reset();
    sim::KeepCallLog(false);
}

void BareCalls(benchmark::State& state) {
    Quiet();
    for (auto _ : state) {
        VNX_Initialize();
        std::uint8_t value = 0;
        for (std::uint32_t address = 0; address < kRegisters; ++address) {
            VNX_ReadASICRegister(address, &value);
            benchmark::DoNotOptimize(value);
        }
        VNX_UnInitialize();
    }
    state.counters["per_call"] = PerCall();
}

void Vnxcam(benchmark::State& state) {
    Quiet();
    const std::vector<std::string> arguments = {"asic", "read", "0", std::to_string(kRegisters)};
    for (auto _ : state) {
        std::istringstream in;
        std::ostringstream out, err;
        vnxcam::Io io{in, out, err};
        if (vnxcam::Run(arguments, io) != 0) state.SkipWithError("vnxcam failed");
        benchmark::DoNotOptimize(out.str().size());
    }
    state.counters["per_call"] = PerCall();
}

}  // namespace

BENCHMARK(BareCalls)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Vnxcam)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
