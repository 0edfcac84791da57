/*
 * Makes waitable timers, of high resolution where the system accepts that flag and plain
 * otherwise, and sets them to go off once after a delay counted from now.
 */
#include "os/timer_windows.h"

#include <algorithm>

namespace os {

HANDLE NewTimer() {
    constexpr DWORD kHighResolution = 0x2;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    const HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
    return timer != nullptr ? timer : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

bool SetTimerAfter(HANDLE timer, LONGLONG hundredNanoseconds) {
    LARGE_INTEGER due{};
    // A negative due time counts from now; the floor of one keeps a zero or negative wait from
    // being read as an absolute time.
    due.QuadPart = -std::max<LONGLONG>(1, hundredNanoseconds);  // relative
    return SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) != 0;
}

}  // namespace os
