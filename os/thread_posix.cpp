#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <thread>

#include "os/thread.h"

namespace os {

bool StartThread(void (*work)(void*), void* argument) {
    std::thread(work, argument).detach();
    return true;
}

void SleepMilliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
    // The steady clock is CLOCK_MONOTONIC here.
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    timespec at{static_cast<time_t>(since / 1000000000), static_cast<long>(since % 1000000000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

std::uint64_t MonotonicMilliseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void EndProcessNow(int status) { _exit(status); }

}  // namespace os
