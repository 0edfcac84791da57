// Windows: the command line comes from GetCommandLineW and file names are
// wide; both are converted to and from UTF-8 here.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "cli/system.h"
#include "os/error.h"
#include "os/process.h"
#include "os/wide.h"

namespace vnxcam::sys {
namespace {

using os::Utf8;
using os::Wide;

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

bool IsConsole(DWORD handle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(handle), &mode) != 0;
}

}  // namespace

std::vector<std::string> Arguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

// A handle the program opens never takes the place of a standard one.
void HoldClosedStandardStreams() {}

bool StandardInputIsConsole() { return IsConsole(STD_INPUT_HANDLE); }

bool StandardErrorIsConsole() { return IsConsole(STD_ERROR_HANDLE); }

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

// A waitable timer, of high resolution where the system has one: a plain
// timed wait ends only at the system's clock tick, up to 16 ms late.
HANDLE StartTimer(std::chrono::milliseconds time) {
    constexpr DWORD kHighResolution = 0x2;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(time.count()) * 10000;  // relative, in 100 ns
    if (timer != nullptr && !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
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

// The C runtime's buffer of standard input cannot be seen from here: a read
// sleeps at once, as it always did.
void AwaitStandardInput(std::chrono::microseconds) {}

const char* PlatformName() { return "windows"; }

namespace {

DWORD WINAPI RunWork(void* parameter) {
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(parameter));
    (*work)();
    return 0;
}

}  // namespace

void StartThread(std::function<void()> work) {
    auto* owned = new std::function<void()>(std::move(work));
    const HANDLE thread = CreateThread(nullptr, 0, RunWork, owned, 0, nullptr);
    if (thread == nullptr) {
        delete owned;
        throw std::runtime_error("a thread cannot be started: " + os::LastErrorText());
    }
    CloseHandle(thread);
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

}  // namespace vnxcam::sys
