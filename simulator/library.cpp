#include "simulator/library.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "device/trace_line.h"
#include "os/thread.h"

namespace sim {
namespace {

Library* g_library = nullptr;

}  // namespace

bool Library::CountCall(Function function) {
    const auto index = static_cast<std::size_t>(function);
    const std::uint64_t call = ++calls[index];
    const auto& turns = failAt[index];
    return failing[index] || std::find(turns.begin(), turns.end(), call) != turns.end();
}

void Library::Record(std::string line, std::chrono::steady_clock::time_point start) {
    for (const std::string& note : bench.notes) {
        trace.Write("# " + note);
        std::fprintf(stderr, "VnxCamLib simulator: %s\n", note.c_str());
    }
    bench.notes.clear();
    trace.Write(line);
    if (traceTimes && trace.IsOpen()) {
        using std::chrono::duration_cast;
        using std::chrono::microseconds;
        // The call ends once its latency has passed, after this line.
        const auto took = std::max(duration_cast<microseconds>(std::chrono::steady_clock::now() - start), latency);
        trace.Write(vnx::trace::TimeNote({took.count(), duration_cast<microseconds>(start - traceEpoch).count()}));
    }
    if (keepLog) log.push_back(std::move(line));
}

void Library::WaitOut(std::chrono::steady_clock::time_point start) {
    if (latency.count() == 0) return;
    // What is made up at most: more than a few timer ticks late is no
    // sleep's overshoot but a program that stood still.
    constexpr auto kMostMadeUp = std::chrono::milliseconds(50);
    auto late = lastDeadline == std::chrono::steady_clock::time_point{} ? std::chrono::steady_clock::duration::zero()
                                                                        : lastReturn - lastDeadline;
    late =
        std::clamp<std::chrono::steady_clock::duration>(late, std::chrono::steady_clock::duration::zero(), kMostMadeUp);
    const auto deadline = std::max(start - late, lastDeadline) + latency;
    if (deadline > std::chrono::steady_clock::now()) os::SleepUntil(deadline);
    lastDeadline = deadline;
    lastReturn = std::chrono::steady_clock::now();
}

// Kept to the end of the process: a library may be called from anywhere
// until then.
// Its modules' state goes to the disk when the program ends.
Library& TheLibrary() {
    if (g_library == nullptr) {
        g_library = new Library();
        g_library->LoadEnvironment();
        static bool flushAtExit = std::atexit([] {
                                      if (g_library != nullptr) g_library->bench.Flush();
                                  }) == 0;
        (void)flushAtExit;
    }
    return *g_library;
}

void ResetLibrary(std::size_t flashBytes) {
    delete g_library;
    g_library = new Library(flashBytes);
}

}  // namespace sim
