/*
 * Windows versions of the recorder's system calls. Module paths come from GetModuleFileNameA. The
 * recorder's own module is found from the address of one of its functions. File identity comes
 * from the volume serial and the file index, and the lock wraps a heap SRWLOCK. Without a console,
 * messages go to a box from user32, which is loaded only for that call.
 */
#include <windows.h>

#include "os/wide.h"
#include "recorder/platform.h"

namespace rec::platform {
namespace {

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short, so it is treated like a failure and gives
    // "".
    return length > 0 && length < MAX_PATH ? std::string(path, length) : "";
}

// Both separators are accepted; a name with neither gives the folder "".
std::string FolderOf(const std::string& file) { return file.substr(0, file.find_last_of("\\/") + 1); }

HMODULE OwnModule() {
    HMODULE module = nullptr;
    // With UNCHANGED_REFCOUNT the handle needs no FreeLibrary to balance it.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModule), &module);
    return module;
}

// The volume and file index of an existing file.
bool FileId(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 asks only for metadata, and full sharing lets a file that is already open
    // elsewhere, even a loaded library, still be opened.
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool got = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return got;
}

}  // namespace

std::string OwnFile() { return ModulePath(OwnModule()); }

std::string OwnFolder() { return FolderOf(OwnFile()); }

std::string ProgramFolder() { return FolderOf(ModulePath(nullptr)); }

unsigned long ProcessId() { return GetCurrentProcessId(); }

bool SameFile(const std::string& first, const std::string& second) {
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    // Two spellings of one file, such as a short name or a different letter case, give the same
    // volume and index and so compare equal.
    return FileId(first, one) && FileId(second, other) && one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

// user32 is loaded only for the box, from the system's folder, so that the
// recorder imports nothing but the system's kernel.
void TellWithoutConsole(const std::string& text) {
    // A console program shows stderr, so the box is only for programs without one.
    if (GetConsoleWindow() != nullptr) return;
    HMODULE user = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (user == nullptr) return;
    using Box = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    const auto box = reinterpret_cast<Box>(reinterpret_cast<void (*)()>(GetProcAddress(user, "MessageBoxW")));
    if (box != nullptr) box(nullptr, os::Wide(text).c_str(), L"VnxCamLib recorder", MB_OK | MB_ICONERROR);
    FreeLibrary(user);
}

Lock::Lock() : m_system(new SRWLOCK(SRWLOCK_INIT)) {}
Lock::~Lock() { delete static_cast<SRWLOCK*>(m_system); }
void Lock::Acquire() { AcquireSRWLockExclusive(static_cast<SRWLOCK*>(m_system)); }
void Lock::Release() { ReleaseSRWLockExclusive(static_cast<SRWLOCK*>(m_system)); }

}  // namespace rec::platform
