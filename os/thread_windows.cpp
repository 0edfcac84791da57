#include <windows.h>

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

std::uint64_t MonotonicMilliseconds() { return GetTickCount64(); }

void EndProcessNow(int status) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace os
