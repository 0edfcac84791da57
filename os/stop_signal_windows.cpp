// Windows: Ctrl+C, Ctrl+Break and the console closing are console events,
// which the system hands to a thread of its own.
#include <windows.h>

#include <atomic>

#include "os/stop_signal.h"
#include "os/timer_windows.h"

namespace os {
namespace {

constexpr long kNoEvent = -1;
std::atomic<long> g_event{kNoEvent};
std::atomic<int> g_events{0};
std::atomic<void (*)()> g_look{nullptr};
// Set by the handler once an event came: a wait ends at once, and a console
// read that Ctrl+C ended can wait for the handler's thread.
HANDLE g_eventCame = nullptr;
// How long the handler's thread may take to start; a console read that Ctrl+C
// ends returns before it.
constexpr DWORD kHandlerStartMs = 2000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    long none = kNoEvent;
    g_event.compare_exchange_strong(none, static_cast<long>(event));
    ++g_events;
    if (g_eventCame != nullptr) SetEvent(g_eventCame);
    if (const auto look = g_look.load()) look();
    // The system ends the process as soon as this returns from a close;
    // waiting lets the program protect the flash and shut the library down
    // first: its own exit ends this thread.
    if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void CatchInterrupt() {
    g_eventCame = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void* ConsoleEventRoutine() { return reinterpret_cast<void*>(&OnConsoleEvent); }

bool InterruptRequested() { return g_event != kNoEvent; }

void InterruptAs(int status) {
    long none = kNoEvent;
    const long event = status == 128 + 21 ? CTRL_BREAK_EVENT : status == 128 + 1 ? CTRL_CLOSE_EVENT : CTRL_C_EVENT;
    g_event.compare_exchange_strong(none, event);
    ++g_events;
    if (g_eventCame != nullptr) SetEvent(g_eventCame);
}

int InterruptCount() { return g_events; }

void OnInterruptThread(void (*look)()) { g_look = look; }

namespace {

// A timer set to go off after time (timer_windows.h: finer than a plain
// timed wait).
HANDLE StartTimer(std::chrono::milliseconds time) {
    HANDLE timer = NewTimer();
    if (timer != nullptr && !SetTimerAfter(timer, static_cast<LONGLONG>(time.count()) * 10000)) {
        CloseHandle(timer);
        timer = nullptr;
    }
    return timer;
}

}  // namespace

bool WaitUnlessInterrupted(std::chrono::milliseconds time) {
    const HANDLE timer = StartTimer(time);
    if (timer == nullptr) {
        WaitForSingleObject(g_eventCame, static_cast<DWORD>(time.count()));
        return !InterruptRequested();
    }
    const HANDLE handles[] = {timer, g_eventCame};
    WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    CloseHandle(timer);
    return !InterruptRequested();
}

bool InterruptEndedRead() {
    if (!InterruptRequested() && g_eventCame != nullptr) WaitForSingleObject(g_eventCame, kHandlerStartMs);
    return InterruptRequested();
}

// As the C runtime numbers its signals: SIGBREAK is 21; a closed console
// counts as the hang-up it is on POSIX, SIGHUP 1.
int InterruptStatus() {
    switch (g_event) {
        case CTRL_BREAK_EVENT: return 128 + 21;
        case CTRL_CLOSE_EVENT: return 128 + 1;
        default: return 130;
    }
}

std::string InterruptName() {
    switch (g_event) {
        case CTRL_BREAK_EVENT: return "Ctrl+Break";
        case CTRL_CLOSE_EVENT: return "the console closing";
        default: return {};
    }
}

}  // namespace os
