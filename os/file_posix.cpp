/*
 * Implements File, Mapping and the path operations with POSIX calls, and Fail turns each failure
 * into strerror text. A File records the process that opened it, so StillAt refuses a descriptor
 * inherited across fork. Reads and writes loop over pread and pwrite until every byte is done,
 * retrying on EINTR. Locks are open file description locks, tried again once a millisecond until
 * the wait runs out. A Mapping's flush syncs whole pages before the file's own data.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "os/error.h"
#include "os/file.h"
#include "os/process.h"

namespace os {
namespace {

// Sets error from errno and returns false, so a call can be written as success || Fail(error).
bool Fail(std::string& error) {
    error = LastErrorText();
    return false;
}

// FinalPath follows at most this many links, so a loop of links still ends.
constexpr int kMostLinks = 40;

}  // namespace

File::File(File&& other) noexcept : m_fd(other.m_fd), m_opener(other.m_opener) { other.m_fd = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_opener = other.m_opener;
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

bool File::Open(const std::string& path, int flags, std::string& error) {
    Close();
    // O_CLOEXEC keeps the descriptor out of programs this process runs. The mode 0666, less the
    // umask, applies only when O_CREAT makes the file.
    m_fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    m_opener = ProcessId();
    return m_fd >= 0 || Fail(error);
}

Opened File::OpenExisting(const std::string& path, std::string& error) {
    if (Open(path, O_RDWR, error)) return Opened::Yes;
    // errno is still set from the open call; ENOENT means the file, or a folder on its path, is
    // missing.
    return errno == ENOENT ? Opened::Missing : Opened::Failed;
}

Opened File::OpenForReading(const std::string& path, std::string& error) {
    if (Open(path, O_RDONLY, error)) return Opened::Yes;
    return errno == ENOENT ? Opened::Missing : Opened::Failed;
}

bool File::OpenLockFile(const std::string& path, std::string& error) { return Open(path, O_RDWR | O_CREAT, error); }

Opened File::OpenLockFileForReading(const std::string& path, std::string& error) { return OpenForReading(path, error); }

bool File::CreateNew(const std::string& path, std::string& error) {
    // With O_EXCL, creation fails when any file already has the name.
    return Open(path, O_RDWR | O_CREAT | O_EXCL, error);
}

bool File::StillAt(const std::string& path) const {
    struct stat open {
    }, named{};
    // An st_nlink of 0 means the open file was unlinked. After a rename, the name gives another
    // device and inode pair, which also fails the comparison.
    return m_fd >= 0 && m_opener == ProcessId() && ::fstat(m_fd, &open) == 0 && open.st_nlink > 0 &&
           ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool File::ReadAt(std::uint64_t offset, void* bytes, std::size_t count, std::string& error) {
    auto* at = static_cast<char*>(bytes);
    while (count > 0) {
        const ssize_t got = ::pread(m_fd, at, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail(error);
        // A zero read is the end of the file before count bytes came, and it is reported as an
        // error, not as a short read.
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
        error = LastErrorText();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

bool File::Truncate(std::uint64_t size, std::string& error) {
    return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0 || Fail(error);
}

// fdatasync writes the data and what is needed to read it back, such as the size, but may skip the
// times.
bool File::Flush(std::string& error) { return ::fdatasync(m_fd) == 0 || Fail(error); }

bool File::Lock(std::chrono::milliseconds wait, std::string& error, bool shared, ByteRange range) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    struct flock lock {};
    lock.l_type = shared ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(range.offset);
    lock.l_len = static_cast<off_t>(range.length);
    // EAGAIN and EACCES mean another holder; any other errno fails at once. Each failed try sleeps
    // 1 ms, so a wait of 0 makes exactly one try.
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

// The result of fcntl is not checked.
void File::Unlock(ByteRange range) {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(range.offset);
    lock.l_len = static_cast<off_t>(range.length);
    ::fcntl(m_fd, F_OFD_SETLK, &lock);
}

Mapping::~Mapping() { Unmap(); }

bool Mapping::Map(File& file, std::size_t size, bool writable, std::string& error) {
    Unmap();
    // MAP_SHARED carries stores to the file and to every other mapping of it. The mapping always
    // starts at offset 0.
    void* bytes = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, file.m_fd, 0);
    if (bytes == MAP_FAILED) return Fail(error);
    m_bytes = static_cast<std::uint8_t*>(bytes);
    m_size = size;
    return true;
}

void Mapping::Unmap() {
    if (m_bytes != nullptr) ::munmap(m_bytes, m_size);
    m_bytes = nullptr;
    m_size = 0;
}

bool Mapping::Flush(File& file, std::size_t offset, std::size_t count, std::string& error) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // msync needs a page-aligned start. With 4096-byte pages, offset 5000 and count 100 give start
    // 4096 and length 1004.
    const std::size_t start = offset - offset % page;
    return ::msync(m_bytes + start, offset + count - start, MS_SYNC) == 0 ? file.Flush(error) : Fail(error);
}

bool MakeFolders(const std::string& path, std::string& error) {
    // Starting the search at 1 skips a leading slash: /a/b makes /a, then /a/b, and a/b makes a,
    // then a/b. The last pass takes the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (!folder.empty() && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make " + folder + ": " + LastErrorText();
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

std::optional<Stamp> StampOf(const std::string& path, std::string& error) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // A missing file is not an error: it gets a Stamp with exists false and all zeros.
        if (errno == ENOENT) return Stamp{};
        error = LastErrorText();
        return std::nullopt;
    }
    auto nanoseconds = [](const timespec& time) {
        return static_cast<std::uint64_t>(time.tv_sec) * 1000000000u + static_cast<std::uint64_t>(time.tv_nsec);
    };
    // The id XORs the inode with the device shifted 40 bits up, so one inode number on two devices
    // gives two ids. Times are in nanoseconds.
    return Stamp{true, static_cast<std::uint64_t>(status.st_ino) ^ (static_cast<std::uint64_t>(status.st_dev) << 40),
                 static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

bool RenameOver(const std::string& source, const std::string& target, std::string& error) {
    return std::rename(source.c_str(), target.c_str()) == 0 || Fail(error);
}

bool RenameNoReplace(const std::string& source, const std::string& target, std::string& error) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only EINVAL and ENOSYS fall back to link; any other failure, EEXIST included, is returned as
    // it is.
    if (errno != EINVAL && errno != ENOSYS) return Fail(error);
    // A file system without the flag: a hard link fails on an existing name
    // just the same.
    if (::link(source.c_str(), target.c_str()) != 0) return Fail(error);
    ::unlink(source.c_str());
    return true;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool FlushFolderOf(const std::string& path, std::string& error) {
    const std::size_t slash = path.rfind('/');
    // a/b flushes a, /b flushes /, and a bare name flushes the current folder.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(error);
    const bool flushed = ::fsync(fd) == 0 || Fail(error);
    ::close(fd);
    return flushed;
}

std::string FinalPath(const std::string& path) {
    std::string current = path;
    for (int link = 0; link < kMostLinks; ++link) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        // A link's st_size is the length of its target; the extra 256 bytes leave room if the link
        // changes between lstat and readlink.
        std::string target(static_cast<std::size_t>(status.st_size) + 256, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0) return current;
        target.resize(static_cast<std::size_t>(length));
        const std::size_t slash = current.rfind('/');
        // An absolute target replaces the path; a relative one is taken from the link's own
        // folder, so a/l pointing to b gives a/b.
        current = target.front() == '/' || slash == std::string::npos ? target : current.substr(0, slash + 1) + target;
    }
    // After 40 links the path reached is returned, and it may still be a link.
    return current;
}

}  // namespace os
