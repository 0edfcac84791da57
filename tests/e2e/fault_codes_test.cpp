// The exception codes of hardware faults, as a Windows program sees them: an
// access violation with its read or write flag, a division by zero and a
// guard page. Under emulation these come from the signal frame that the
// emulator fills; each fault runs in a child process of its own.
//   fault_codes_test.exe          runs every row
//   fault_codes_test.exe ROW      makes the fault of one row (the child)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Fault {
    const char* name;
    DWORD code;
    ULONG_PTR accessFlag;  // ExceptionInformation[0] of an access violation
    void (*make)();
};

volatile int g_zero = 0;
volatile int g_sink = 0;
volatile int* volatile g_unmapped = reinterpret_cast<volatile int*>(static_cast<ULONG_PTR>(0x10));

char* NewPage(DWORD protection) {
    return static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, protection));
}

const Fault kFaults[] = {
    {"read of an unmapped address", EXCEPTION_ACCESS_VIOLATION, 0, [] { g_sink = *g_unmapped; }},
    {"write to a read-only page", EXCEPTION_ACCESS_VIOLATION, 1,
     [] { *reinterpret_cast<volatile char*>(NewPage(PAGE_READONLY)) = 1; }},
    {"integer division by zero", EXCEPTION_INT_DIVIDE_BY_ZERO, 0, [] { g_sink = 7 / g_zero; }},
    {"touch of a guard page", STATUS_GUARD_PAGE_VIOLATION, 0,
     [] { g_sink = *reinterpret_cast<volatile char*>(NewPage(PAGE_READWRITE | PAGE_GUARD)); }},
};

const Fault* g_expected = nullptr;

LONG CALLBACK Report(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    const bool flagMatters = g_expected->code == EXCEPTION_ACCESS_VIOLATION;
    const bool matches =
        record.ExceptionCode == g_expected->code &&
        (!flagMatters || (record.NumberParameters >= 1 && record.ExceptionInformation[0] == g_expected->accessFlag));
    std::printf("%-28s code %08lX, flag %lu: %s\n", g_expected->name, record.ExceptionCode,
                static_cast<unsigned long>(record.NumberParameters >= 1 ? record.ExceptionInformation[0] : 0),
                matches ? "as on Windows" : "WRONG");
    std::fflush(stdout);
    ExitProcess(matches ? 0 : 1);
}

int Child(int row) {
    g_expected = &kFaults[row];
    AddVectoredExceptionHandler(1, Report);
    g_expected->make();
    std::printf("%-28s no exception: WRONG\n", g_expected->name);
    return 1;
}

int RunChild(const wchar_t* self, int row) {
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + std::to_wstring(row);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 1;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) return Child(std::atoi(argv[1]));
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    int failures = 0;
    for (int row = 0; row < static_cast<int>(std::size(kFaults)); ++row) failures += RunChild(self, row);
    std::printf("%d passed, %d failed\n", static_cast<int>(std::size(kFaults)) - failures, failures);
    return failures == 0 ? 0 : 1;
}
