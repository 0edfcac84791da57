/*
 * Answers questions about files and folders on Windows by UTF-8 path. Each function turns the path
 * into UTF-16 with Wide, asks the Win32 API, and turns any text it gets back into UTF-8 with Utf8.
 * Handles opened only to look share reading, writing and deletion, and are closed before the
 * function returns. No state is shared, so the calls may come in any order. A failure comes back
 * as a plain value (Missing, false, nullopt, an empty list, the path unchanged) rather than an
 * error.
 */
#include <windows.h>

#include <algorithm>

#include "os/paths.h"
#include "os/wide.h"

namespace os {
namespace {

// The volume and file index of an existing file.
bool FileId(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 asks for no reading or writing, only enough to query the file, and the full share
    // mode lets it open while others hold it.
    const HANDLE file = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool got = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return got;
}

}  // namespace

FileKind KindOf(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::Folder;
    // A device (NUL, CON, COM1) may have attributes or none; its handle tells.
    const HANDLE handle = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // When the open fails, a path that still has attributes counts as Other rather than Missing.
    if (handle == INVALID_HANDLE_VALUE)
        return attributes == INVALID_FILE_ATTRIBUTES ? FileKind::Missing : FileKind::Other;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_DISK ? FileKind::Regular : FileKind::Other;
}

// True for folders too, unlike FileIsThere.
bool FileExists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool SameFile(const std::string& first, const std::string& second) {
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    // The volume serial and both halves of the file index must all match, so two different names
    // for one file compare equal.
    return FileId(first, one) && FileId(second, other) && one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

std::string AbsolutePath(const std::string& path) {
    const std::wstring wide = Wide(path);
    // With no buffer the call returns the size needed including the terminator; the second call
    // returns the characters written without it, so 10 needed gives written 9. A written count at
    // or above length means the answer grew between the calls, and the path is returned as given.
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

bool FileIsThere(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    const HANDLE file =
        CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    // Straight into the string, sized for the whole file first: grown 64 KiB
    // at a time through a buffer, a library of a few MiB is copied over and
    // over (milliseconds under Wine).
    constexpr LONGLONG kMostAtOnce = LONGLONG{1} << 28;
    LARGE_INTEGER size{};
    const std::size_t expected = GetFileSizeEx(file, &size) && size.QuadPart > 0
                                     ? static_cast<std::size_t>(std::min(size.QuadPart, kMostAtOnce))
                                     : 0;
    // One byte beyond the expected size lets the read that finds the end happen without growing. A
    // 100-byte file gets 101 bytes; the first read gives 100, and the second asks for 1 and gets
    // 0. The starting size is capped at 256 MiB, and past that the string grows 64 KiB at a time.
    std::string bytes(expected + 1, '\0');
    std::size_t have = 0;
    DWORD got = 0;
    bool ok = true;
    for (;;) {
        if (have == bytes.size()) bytes.resize(bytes.size() + 65536);
        // ReadFile takes a DWORD count, so each read asks for at most 1 GiB.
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

std::pair<std::string, std::string> SplitFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return {".", path};
    // A root separator stays with the folder: "C:\x" gives {"C:\", "x"} and "/x" gives {"/", "x"},
    // while "dir/x" gives {"dir", "x"}.
    const bool root = slash == 0 || (slash == 2 && path[1] == ':');
    return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    // Every entry the search returns is kept, none filtered out, and a folder that cannot be
    // searched gives an empty list.
    const HANDLE search = FindFirstFileW(Wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(Utf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string TemporaryFolder() {
    wchar_t path[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, path);
    // GetTempPathW ends its answer with a separator. The loop strips trailing separators but stops
    // at three characters, so "C:\Temp\" becomes "C:\Temp" while "C:\" keeps its own.
    std::string folder = length == 0 ? "." : Utf8(path);
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

}  // namespace os
