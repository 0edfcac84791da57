#include <windows.h>

#include "recorder/platform.h"

namespace rec::platform {
namespace {

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(path, length) : "";
}

std::string FolderOf(const std::string& file) { return file.substr(0, file.find_last_of("\\/") + 1); }

HMODULE OwnModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModule), &module);
    return module;
}

// The volume and file index of an existing file.
bool FileId(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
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
    return FileId(first, one) && FileId(second, other) && one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

void* Load(const std::string& path, std::string& why) {
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) why = "error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(library);
}

void Unload(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

Function Find(void* library, const char* name) {
    return reinterpret_cast<Function>(GetProcAddress(static_cast<HMODULE>(library), name));
}

Lock::Lock() : m_system(new SRWLOCK(SRWLOCK_INIT)) {}
Lock::~Lock() { delete static_cast<SRWLOCK*>(m_system); }
void Lock::Acquire() { AcquireSRWLockExclusive(static_cast<SRWLOCK*>(m_system)); }
void Lock::Release() { ReleaseSRWLockExclusive(static_cast<SRWLOCK*>(m_system)); }

}  // namespace rec::platform
