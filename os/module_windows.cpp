/*
 * Loads libraries and queries them through the Windows loader. LoadLibraryFile silences the
 * system's error boxes during the load and reports the loader's code and text. The other functions
 * take the void* it returns as an HMODULE. DependencyFound follows the loader's order: API sets,
 * modules already loaded, the library's folder, then the system folder.
 */
#include <windows.h>

#include "os/error.h"
#include "os/module.h"
#include "os/paths.h"
#include "os/wide.h"

namespace os {

const unsigned long kModuleNotFound = ERROR_MOD_NOT_FOUND;
const unsigned long kProcedureNotFound = ERROR_PROC_NOT_FOUND;
const unsigned long kStartUpFailed = ERROR_DLL_INIT_FAILED;

void UseSafeLibrarySearch() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS); }

// The flags on the load itself, so that a library loaded into another
// program's process leaves that process's search as it is.
void* LoadLibraryFile(const std::string& path, LoadError& error) {
    // No box from the system about a missing disk or dependency.
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExW(Wide(path).c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // Read before SetErrorMode, so the code is the load's own.
    const DWORD code = GetLastError();
    SetErrorMode(mode);
    if (library == nullptr) error = {code, ErrorText(code)};
    return reinterpret_cast<void*>(library);
}

std::string OwnModuleFile() {
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT means the handle needs no FreeLibrary.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnModuleFile), &module))
        return "";
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer means the name was cut, so the result is empty instead.
    path.resize(length < path.size() ? length : 0);
    return Utf8(path.c_str());
}

void FreeLibraryFile(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

Entry FindExport(void* library, const char* name) {
    return reinterpret_cast<Entry>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::vector<std::uint8_t> VersionResource(void* library) {
    const auto module = static_cast<HMODULE>(library);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));  // RT_VERSION
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const std::uint8_t*>(loaded != nullptr ? LockResource(loaded) : nullptr);
    if (bytes == nullptr) return {};
    return {bytes, bytes + SizeofResource(module, found)};
}

// The system's API sets (api-ms-win-...) are no files: the loader maps them.
bool DependencyFound(const std::string& name, const std::string& folder) {
    std::string lower;
    // Lowercases ASCII only, so the API-set prefixes match in any case.
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower.rfind("api-ms-", 0) == 0 || lower.rfind("ext-ms-", 0) == 0) return true;
    // A module already in the process satisfies the import by name wherever it came from.
    if (GetModuleHandleW(Wide(name).c_str()) != nullptr || FileIsThere(folder + "\\" + name)) return true;
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return length > 0 && length < MAX_PATH && FileIsThere(Utf8(system) + "\\" + name);
}

}  // namespace os
