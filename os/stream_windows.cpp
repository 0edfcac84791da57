#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "os/stream.h"
#include "os/wide.h"

namespace os {
namespace {

// The C library's stream on a handle the system opened; null (and the
// handle closed) when it cannot have one.
std::FILE* StreamOn(HANDLE handle, int flags, const char* mode) {
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, mode);
    if (file == nullptr) _close(descriptor);
    return file;
}

constexpr DWORD kShareStream = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// Opened by the system rather than the C runtime, so that a failure leaves
// the system's reason for LastErrorText.
std::FILE* OpenFile(const std::string& path, const char* mode) {
    const bool reading = mode[0] == 'r';
    return StreamOn(CreateFileW(Wide(path).c_str(), reading ? GENERIC_READ : GENERIC_WRITE, kShareStream, nullptr,
                                reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
                    reading ? _O_RDONLY : _O_WRONLY, reading ? "rb" : "wb");
}

// A new file gets the permissions its folder gives new files; like is for
// POSIX's permission bits.
std::FILE* CreateNewFile(const std::string& path, const std::string&) {
    return StreamOn(
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
        _O_WRONLY, "wb");
}

bool FlushToDisk(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

// A handle with append access only: the system puts every write at the
// end. The C library's own append mode would move to the end before each
// write instead, a call more each time, and not one step with the write.
std::FILE* OpenForAppending(const std::string& path) {
    return StreamOn(CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, kShareStream, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr),
                    0, "wb");
}

// Windows puts each write of an append-only handle at the end in one step;
// Wine finds the end and then writes, so programs appending at once
// overwrite each other's lines. A lock on one byte far beyond any end, held
// for the write, makes the two steps one for every writer of the file. Where
// the lock cannot be had the write goes on as Windows does it.
bool AppendWhole(std::FILE* file, const std::string& text) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    const bool locked = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    if (locked) UnlockFileEx(handle, 0, 1, 0, &at);
    return written;
}

}  // namespace os
