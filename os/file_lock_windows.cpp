// Windows: a byte-range lock, which the system drops when its holder's
// handle closes or its process ends.
#include <windows.h>

#include "os/error.h"
#include "os/file_lock.h"
#include "os/wide.h"

namespace os {
namespace {

// The lock covers one byte far past the holder's text, which the others
// then can still read.
constexpr DWORD kLockedByteHigh = 1;

// OPEN_ALWAYS makes the file when it is missing. The share flags let other processes open it to
// read the holder's text, to write it or to delete it.
HANDLE OpenLockFile(const std::string& path) {
    return CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string TextOf(HANDLE file) {
    std::string text(256, '\0');
    DWORD got = 0;
    OVERLAPPED at = {};
    // An OVERLAPPED with zero offsets reads from byte 0, wherever the file position is. A failed
    // read gives empty text.
    if (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, &at)) got = 0;
    text.resize(got);
    return text;
}

}  // namespace

FileLock::~FileLock() { Release(); }

FileLock::Result FileLock::TryTake(const std::string& path, const std::string& holder, std::string& text) {
    Release();
    const HANDLE file = OpenLockFile(path);
    if (file == INVALID_HANDLE_VALUE) {
        text = path + ": " + ErrorText(GetLastError());
        return Result::Failed;
    }
    OVERLAPPED range = {};
    // OffsetHigh 1 with a length of 1 locks the single byte at 2^32, past the holder's text.
    range.OffsetHigh = kLockedByteHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        const DWORD error = GetLastError();
        // Either error means another handle holds the byte. LOCKFILE_FAIL_IMMEDIATELY keeps the
        // call from waiting.
        const bool busy = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
        text = busy ? TextOf(file) : path + ": " + ErrorText(GetLastError());
        CloseHandle(file);
        return busy ? Result::Busy : Result::Failed;
    }
    DWORD written = 0;
    // The file was just opened, so its position is 0. SetEndOfFile empties it and WriteFile writes
    // the text from the start, leaving no tail from a longer earlier text.
    if (!SetEndOfFile(file) ||
        !WriteFile(file, holder.data(), static_cast<DWORD>(holder.size()), &written, nullptr) ||
        written != holder.size()) {
        text = path + ": " + ErrorText(GetLastError());
        CloseHandle(file);
        return Result::Failed;
    }
    m_handle = file;
    return Result::Held;
}

// Closing the handle lets the lock go.
void FileLock::Release() {
    if (m_handle == nullptr) return;
    CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}

}  // namespace os
