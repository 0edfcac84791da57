// The time a library call takes with VNXSIM_LATENCY_US set: 10,000 calls of
// a cheap function, each timed on the high-resolution clock, against the
// goal of a mean from 0.99 T to 1.05 T (a call that follows a late one
// returns sooner, so that a run of calls keeps to T each, the caller's own
// time between the calls counted in) and a processor time of at
// most an eighth of the time the calls take (the wait is a sleep: sixteen
// modules waiting at once fit on two cores). Built natively
// against the simulator library and for Windows against its DLL (run under
// Wine).
//   latency_bench [T]      (default 125 us, one USB microframe)
// On a busy machine, preemption makes single calls late by milliseconds;
// run it with a real-time priority (chrt -f 10 latency_bench, also around
// wine) to measure the simulator rather than the machine's load. The calls
// are timed in batches with a short pause between them, so that such a run
// stays within the kernel's share for real-time work.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "device/VnxCamLib.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// The processor time of this process so far, in microseconds (the C
// library's clock() counts the wall's time on Windows).
double ProcessorMicroseconds() {
#if defined(_WIN32)
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto ticks = [](const FILETIME& time) {
        return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / 10;
#else
    return static_cast<double>(std::clock()) * 1e6 / CLOCKS_PER_SEC;
#endif
}

void SetLatency(const std::string& microseconds) {
#if defined(_WIN32)
    _putenv_s("VNXSIM_LATENCY_US", microseconds.c_str());
#else
    setenv("VNXSIM_LATENCY_US", microseconds.c_str(), 1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const int target = argc > 1 ? std::atoi(argv[1]) : 125;
    constexpr int kCalls = 10000;
    SetLatency(std::to_string(target));  // read by the library at its first call
    VNX_Initialize();
    std::vector<double> took(kCalls);
    const double used = ProcessorMicroseconds();
    for (int call = 0; call < kCalls; ++call) {
        if (call % 1000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        double& microseconds = took[call];
        const auto start = std::chrono::steady_clock::now();
        VNX_GetFlashSize();
        microseconds = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    const double processor = ProcessorMicroseconds() - used;
    std::vector<double> sorted = took;
    std::nth_element(sorted.begin(), sorted.begin() + kCalls / 2, sorted.end());
    const double median = sorted[kCalls / 2];
    const double mean = std::accumulate(took.begin(), took.end(), 0.0) / kCalls;
    const double slowest = *std::max_element(took.begin(), took.end());
    const double share = processor / (mean * kCalls);
    const bool withinGoal = mean >= target * 0.99 && mean <= target * 1.05 && share <= 0.125;
    std::printf("latency %d us, %d calls: median %.2f us, mean %.2f us, slowest %.1f us, processor time %.1f %%: %s\n",
                target, kCalls, median, mean, slowest, share * 100, withinGoal ? "within the goal" : "OUTSIDE THE GOAL");
    return withinGoal ? 0 : 1;
}
