// An exclusive lock on a file that other processes respect and that the
// system lets go of when its holder ends, however it ends: one
// implementation per system (file_lock_posix.cpp, file_lock_windows.cpp).
#pragma once

#include <string>

namespace os {

// The file holds a text naming the holder, which the others can read.
class FileLock {
public:
    enum class Result { Held, Busy, Failed };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock at once or not at all. Busy: text is the holder's
    // text; Failed: text says why.
    Result TryTake(const std::string& path, const std::string& holder, std::string& text);
    void Release();

private:
#if defined(_WIN32)
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

}  // namespace os
