#include <windows.h>

#include <algorithm>

#include "os/thread.h"

namespace os {
namespace {

struct Start {
    void (*work)(void*);
    void* argument;
};

DWORD WINAPI Run(void* start) {
    const Start task = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    task.work(task.argument);
    return 0;
}

}  // namespace

bool StartThread(void (*work)(void*), void* argument) {
    auto* start = new Start{work, argument};
    HANDLE thread = CreateThread(nullptr, 0, Run, start, 0, nullptr);
    if (thread == nullptr) {
        delete start;
        return false;
    }
    CloseHandle(thread);
    return true;
}

void SleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

// A high-resolution waitable timer where the system has one, else a
// timer of the system's tick; either waits without processor time.
void SleepUntil(std::chrono::steady_clock::time_point deadline) {
    thread_local HANDLE timer = [] {
        HANDLE made = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* CREATE_WAITABLE_TIMER_HIGH_RESOLUTION */,
                                             TIMER_ALL_ACCESS);
        return made != nullptr ? made : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }();
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    LARGE_INTEGER due{};
    due.QuadPart = -std::max<LONGLONG>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() / 100);
    if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(timer, INFINITE);
    } else {
        Sleep(static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
    }
}

std::uint64_t MonotonicMilliseconds() { return GetTickCount64(); }

void EndProcessNow(int status) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace os
