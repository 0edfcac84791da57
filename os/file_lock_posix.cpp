// POSIX: open file description locks, which the system drops with the last
// descriptor of the holder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/file_lock.h"

namespace os {
namespace {

// The lock covers one byte far past the holder's text.
constexpr off_t kLockedByte = off_t{1} << 32;

// A single byte at offset 2^32 is locked, so the holder's text at the start of the file lies
// outside the range. The file need not reach that far.
struct flock LockRange(short type) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = kLockedByte;
    range.l_len = 1;
    return range;
}

// Reads at most 256 bytes from offset 0. A failed or empty read gives empty text.
std::string TextOf(int fd) {
    std::string text(256, '\0');
    const ssize_t got = pread(fd, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

}  // namespace

FileLock::~FileLock() { Release(); }

FileLock::Result FileLock::TryTake(const std::string& path, const std::string& holder, std::string& text) {
    Release();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        text = path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    struct flock range = LockRange(F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &range) != 0) {
        const int error = errno;
        // EAGAIN or EACCES means another holder has the byte, and its text is read before the
        // descriptor closes.
        text = error == EAGAIN || error == EACCES ? TextOf(fd) : path + ": " + std::strerror(error);
        close(fd);
        return error == EAGAIN || error == EACCES ? Result::Busy : Result::Failed;
    }
    // Emptying the file first leaves no tail from a longer text written by an earlier holder.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
        text = path + ": " + std::strerror(errno);
        close(fd);
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Held;
}

// Closing the descriptor lets the lock go.
void FileLock::Release() {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
}

}  // namespace os
