// The simulator as a library: the bench of devices, the failures and forced
// results asked for, the call counts, the time a call takes, the trace and
// the call log.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulator/module_bench.h"
#include "device/functions.h"
#include "device/trace_file.h"

namespace sim {

using vnx::FindFunction;
using vnx::Function;
using vnx::FunctionName;
using vnx::kFunctionCount;

class Library {
public:
    explicit Library(std::size_t flashBytes = kDefaultFlashBytes) : bench(flashBytes) {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    Bench bench;
    std::array<bool, kFunctionCount> failing{};
    std::array<std::optional<std::int64_t>, kFunctionCount> forced{};
    // The calls (counted from 1) that fail once, per function.
    std::array<std::vector<std::uint64_t>, kFunctionCount> failAt{};
    std::array<std::uint64_t, kFunctionCount> calls{};
    std::chrono::microseconds latency{0};
    // The deadline of the last call that took the latency, and when it
    // returned.
    std::chrono::steady_clock::time_point lastDeadline{}, lastReturn{};
    bool keepLog = false;
    std::vector<std::string> log;
    vnx::TraceFile trace{"VnxCamLib simulator: VNXSIM_TRACE"};
    // Each traced call followed by its time note (device/trace_line.h),
    // its start counted from traceEpoch.
    bool traceTimes = false;
    std::chrono::steady_clock::time_point traceEpoch = std::chrono::steady_clock::now();

    // Counts one call of function; whether this call fails (it always
    // fails, or it is one of its failAt calls).
    bool CountCall(Function function);

    // The call's result after any forcing, cut to the result's width; a
    // failing call keeps its 0.
    template <typename Result>
    Result Finish(Function function, bool failed, Result result) const {
        const auto& value = forced[static_cast<std::size_t>(function)];
        if (!value || failed) return result;
        return static_cast<Result>(*value);
    }

    // Whether the trace lines of calls go anywhere (a trace file, the log).
    bool KeepsLines() const { return keepLog || trace.IsOpen(); }

    // The trace line of one call (device/trace_line.h) to the trace file and
    // the call log; before it, in the trace only, a "# " line for each note
    // the bench made during the call.
    // start is when the call began, for its time note.
    void Record(std::string line,
                std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());

    // Sleeps until the end of the time the call that started at start takes
    // (the latency): its deadline is the last one plus the caller's own time
    // since the last call returned, plus the latency. A sleep that returned
    // late is so made up by the next calls, which return at once until they
    // are due, and a run of calls keeps to the latency times its calls.
    void WaitOut(std::chrono::steady_clock::time_point start);

    // Reads the VNXSIM_* variables; each bad one (or bad item of a list) is
    // reported once on standard error and otherwise ignored.
    void LoadEnvironment();
};

// The one library of the process, set up from the environment on first use.
Library& TheLibrary();
// Replaces it with a fresh one that reads no environment.
void ResetLibrary(std::size_t flashBytes);

}  // namespace sim
