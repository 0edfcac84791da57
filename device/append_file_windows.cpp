#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "device/append_file.h"

namespace vnx {

// A handle with append access only: the system puts every write at the
// end. The C library's own append mode would move to the end before each
// write instead, a call more each time, and not one step with the write.
std::FILE* OpenForAppending(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) _close(descriptor);
    return file;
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

}  // namespace vnx
