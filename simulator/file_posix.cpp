/*
 * The POSIX side of sim::files. File owns one descriptor, with -1 meaning closed; a move hands the
 * descriptor over, and the destructor closes it. Reads and writes are positioned and repeat across
 * short transfers and EINTR. Lock takes a write lock on the whole file, tied to the open file
 * description, polling until a deadline. The free functions stat, rename, unlink, follow symbolic
 * links and give the process id. A failing call puts the strerror text into error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include "simulator/file_system.h"

namespace sim::files {
namespace {

std::string Why() { return std::strerror(errno); }

bool Fail(std::string& error) {
    error = Why();
    return false;
}

}  // namespace

// The source is set to -1 so its destructor does not close the descriptor it handed over.
File::File(File&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

File& File::operator=(File&& other) noexcept {
    // Without this check, a self-move would close its own descriptor and keep the stale number.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

File::~File() { Close(); }

bool File::IsOpen() const { return m_fd >= 0; }

void File::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

Opened File::OpenExisting(const std::string& path, std::string& error) {
    Close();
    // With O_CLOEXEC the descriptor is not passed on to programs started with exec.
    m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd >= 0) return Opened::Yes;
    // A missing file is told apart from other failures, and error is left as it was.
    if (errno == ENOENT) return Opened::Missing;
    error = Why();
    return Opened::Failed;
}

bool File::OpenOrCreate(const std::string& path, std::string& error) {
    Close();
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return m_fd >= 0 || Fail(error);
}

bool File::CreateNew(const std::string& path, std::string& error) {
    Close();
    // O_EXCL fails when the path already exists, so only one creator succeeds.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return m_fd >= 0 || Fail(error);
}

bool File::ReadAt(std::uint64_t offset, void* bytes, std::size_t count, std::string& error) {
    auto* at = static_cast<char*>(bytes);
    while (count > 0) {
        // pread leaves the file offset alone. A zero return means the file ended before count
        // bytes were read, which is reported as an error.
        const ssize_t got = ::pread(m_fd, at, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail(error);
        if (got == 0) {
            error = "the file ended early";
            return false;
        }
        at += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool File::WriteAt(std::uint64_t offset, const void* bytes, std::size_t count, std::string& error) {
    const auto* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t put = ::pwrite(m_fd, at, count, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure, so the loop cannot spin without progress.
        if (put <= 0) return Fail(error);
        at += put;
        offset += static_cast<std::uint64_t>(put);
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

std::optional<std::uint64_t> File::Size(std::string& error) {
    struct stat status {};
    if (::fstat(m_fd, &status) != 0) {
        error = Why();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

bool File::Truncate(std::uint64_t size, std::string& error) {
    return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0 || Fail(error);
}

bool File::Flush(std::string& error) { return ::fdatasync(m_fd) == 0 || Fail(error); }

// The zeroed flock with l_len 0 locks from offset 0 to the end. An OFD lock belongs to the open
// file description, so two File objects in one process also exclude each other. With a wait of
// zero, the lock is tried exactly once.
bool File::Lock(std::chrono::milliseconds wait, std::string& error) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0) {
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return Fail(error);
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "another program holds it";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The result is ignored; closing the descriptor releases the lock as well.
void File::Unlock() {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(m_fd, F_OFD_SETLK, &lock);
}

std::optional<Stamp> StampOf(const std::string& path, std::string& error) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // A missing path is not an error: the default Stamp says it does not exist.
        if (errno == ENOENT) return Stamp{};
        error = Why();
        return std::nullopt;
    }
    // The identity combines the inode with the device shifted by 40 bits. The modification time is
    // given in nanoseconds.
    return Stamp{true, static_cast<std::uint64_t>(status.st_ino) ^ (static_cast<std::uint64_t>(status.st_dev) << 40),
                 static_cast<std::uint64_t>(status.st_size),
                 static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
                     static_cast<std::uint64_t>(status.st_mtim.tv_nsec)};
}

bool Replace(const std::string& source, const std::string& target, std::string& error) {
    // rename replaces an existing target in one step when both paths are on one file system.
    return std::rename(source.c_str(), target.c_str()) == 0 || Fail(error);
}

bool Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string FinalPath(const std::string& path) {
    std::string current = path;
    // Links are followed at most 40 times. A relative target is joined to the folder of the link
    // that held it, so /a/l pointing to "x" gives /a/x. The loop stops at the first path that
    // readlink cannot read as a link.
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0) break;
        std::string next(target, static_cast<std::size_t>(length));
        if (next.front() != '/') {
            const std::size_t slash = current.rfind('/');
            if (slash != std::string::npos) next = current.substr(0, slash + 1) + next;
        }
        current = next;
    }
    return current;
}

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace sim::files
