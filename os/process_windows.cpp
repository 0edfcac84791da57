#include <windows.h>

#include <algorithm>

#include "os/process.h"
#include "os/wide.h"

namespace os {

std::string ProgramFile() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length < path.size() ? length : 0);
    return Utf8(path.c_str());
}

std::string AbsolutePath(const std::string& path) {
    const std::wstring wide = Wide(path);
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) return path;
    full.resize(written);
    return Utf8(full.c_str());
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::optional<std::string> EnvironmentVariable(const std::string& name) {
    const std::wstring wide = Wide(name);
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (length <= 1) return std::nullopt;
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(wide.c_str(), value.data(), length);
    if (written == 0 || written >= length) return std::nullopt;
    value.resize(written);
    return Utf8(value.c_str());
}

bool FileIsThere(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    // Straight into the string, sized for the whole file first: grown 64 KiB
    // at a time through a buffer, a library of a few MiB is copied over and
    // over (milliseconds under Wine).
    constexpr LONGLONG kMostAtOnce = LONGLONG{1} << 28;
    LARGE_INTEGER size{};
    const std::size_t expected = GetFileSizeEx(file, &size) && size.QuadPart > 0
                                     ? static_cast<std::size_t>(std::min(size.QuadPart, kMostAtOnce))
                                     : 0;
    std::string bytes(expected + 1, '\0');
    std::size_t have = 0;
    DWORD got = 0;
    bool ok = true;
    for (;;) {
        if (have == bytes.size()) bytes.resize(bytes.size() + 65536);
        const auto ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - have, 1u << 30));
        ok = ReadFile(file, bytes.data() + have, ask, &got, nullptr) != 0;
        if (!ok || got == 0) break;
        have += got;
    }
    bytes.resize(have);
    CloseHandle(file);
    if (!ok) return std::nullopt;
    return bytes;
}

std::string ErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length == 0 ? std::string() : Utf8(text);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == '.' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

std::string TemporaryFolder() {
    wchar_t path[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, path);
    std::string folder = length == 0 ? "." : Utf8(path);
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

bool MakeFolder(const std::string& path) {
    for (std::size_t slash = path.find_first_of("/\\", 3);; slash = path.find_first_of("/\\", slash + 1)) {
        CreateDirectoryW(Wide(path.substr(0, slash)).c_str(), nullptr);
        if (slash == std::string::npos) break;
    }
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace os
