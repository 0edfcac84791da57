#include <windows.h>

#include <algorithm>
#include <memory>

#include "os/thread.h"
#include "os/timer_windows.h"

namespace os {
namespace {

DWORD WINAPI RunWork(void* parameter) {
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(parameter));
    (*work)();
    return 0;
}

}  // namespace

bool StartThread(std::function<void()> work) {
    auto* owned = new std::function<void()>(std::move(work));
    const HANDLE thread = CreateThread(nullptr, 0, RunWork, owned, 0, nullptr);
    if (thread == nullptr) {
        delete owned;
        return false;
    }
    CloseHandle(thread);
    return true;
}

struct Monitor::System {
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE changed;
};

Monitor::Monitor() : m_system(new System) {
    InitializeCriticalSection(&m_system->lock);
    InitializeConditionVariable(&m_system->changed);
}

Monitor::~Monitor() {
    DeleteCriticalSection(&m_system->lock);
    delete m_system;
}

void Monitor::Lock() { EnterCriticalSection(&m_system->lock); }
void Monitor::Unlock() { LeaveCriticalSection(&m_system->lock); }

void Monitor::Wait(std::optional<std::chrono::milliseconds> most) {
    SleepConditionVariableCS(&m_system->changed, &m_system->lock, most ? static_cast<DWORD>(most->count()) : INFINITE);
}

void Monitor::NotifyAll() { WakeAllConditionVariable(&m_system->changed); }

void SleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

namespace {

using DelayExecution = LONG(WINAPI*)(BOOLEAN alertable, PLARGE_INTEGER interval);

// Under Wine a waitable timer is set and waited for through Wine's server,
// a round trip each, which sixteen programs calling at once queue for; its
// delay that no event can cut short is the host's own sleep, to the
// microsecond. On Windows that delay keeps to the system's tick, so there
// the timer serves.
DelayExecution WineDelay() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return nullptr;
    return reinterpret_cast<DelayExecution>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
}

}  // namespace

// Wine's own sleep, or a high-resolution waitable timer where the system
// has one, else a timer of the system's tick; each waits without
// processor time.
void SleepUntil(std::chrono::steady_clock::time_point deadline) {
    static const DelayExecution delay = WineDelay();
    thread_local HANDLE timer = delay != nullptr ? HANDLE{nullptr} : NewTimer();
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    const LONGLONG hundredNanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() / 100;
    if (delay != nullptr) {
        LARGE_INTEGER due{};
        due.QuadPart = -std::max<LONGLONG>(1, hundredNanoseconds);
        delay(FALSE, &due);
    } else if (timer != nullptr && SetTimerAfter(timer, hundredNanoseconds)) {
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
