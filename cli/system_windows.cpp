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
        throw std::runtime_error("a thread cannot be started: " + LastErrorText());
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

std::string LastErrorText() { return os::ErrorText(GetLastError()); }

FileKind KindOf(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::Folder;
    // A device (NUL, CON, COM1) may have attributes or none; its handle tells.
    const HANDLE handle = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return attributes == INVALID_FILE_ATTRIBUTES ? FileKind::Missing : FileKind::Other;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_DISK ? FileKind::Regular : FileKind::Other;
}

std::string FollowLinks(const std::string& path) {
    const HANDLE handle = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;
    std::wstring name(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    if (length == 0 || length >= name.size()) return path;
    name.resize(length);
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        name = L"\\" + name.substr(7);
    } else if (name.rfind(L"\\\\?\\", 0) == 0) {
        name = name.substr(4);
    }
    return Utf8(name.c_str());
}

std::pair<std::string, std::string> SplitFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return {".", path};
    const bool root = slash == 0 || (slash == 2 && path[1] == ':');
    return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(Utf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    // Opened by the system rather than the C runtime, so that a failure
    // leaves the system's reason for LastErrorText.
    const bool reading = mode[0] == 'r';
    const HANDLE handle = CreateFileW(Wide(path).c_str(), reading ? GENERIC_READ : GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), (reading ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, reading ? "rb" : "wb");
    if (file == nullptr) _close(descriptor);
    return file;
}

bool FileExists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// A new file gets the permissions its folder gives new files; like is for
// POSIX's permission bits.
std::FILE* CreateNewFile(const std::string& path, const std::string&) {
    const HANDLE handle =
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) _close(descriptor);
    return file;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

bool RenameOver(const std::string& from, const std::string& to) {
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool FlushToDisk(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

// MOVEFILE_WRITE_THROUGH has already put the rename on the disk.
bool FlushFolderOf(const std::string&) { return true; }

}  // namespace vnxcam::sys
