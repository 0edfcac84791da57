// Files that stay consistent when a program is killed or the power fails:
// an open file read and written at offsets, locked and mapped, and the
// steps by path that put a whole new file in an old one's place. What the
// simulator's flash image and module state rest on, and the files vnxcam
// replaces. One implementation per system (file_posix.cpp,
// file_windows.cpp); the flash image's crash test puts one in memory in
// their place. Paths are UTF-8. Failures come back as the system's words
// for why.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace os {

enum class Opened { Yes, Missing, Failed };

// Bytes of a file that a lock covers; a length of 0 reaches to the end and
// beyond.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// What changes when a file is replaced or written: its identity, size, time
// of last change of its bytes, and time of last change of the file at all
// (which no program can set back).
struct Stamp {
    bool exists = false;
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    std::uint64_t changed = 0;
    std::uint64_t statusChanged = 0;
    bool operator==(const Stamp&) const = default;
};

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // An existing file, for reading and writing.
    Opened OpenExisting(const std::string& path, std::string& error);
    // An existing file, for reading only.
    Opened OpenForReading(const std::string& path, std::string& error);
    // A lock file, made empty if it does not exist yet; on Windows no one
    // can delete it while it is open.
    bool OpenLockFile(const std::string& path, std::string& error);
    // An existing lock file that this program may only read, for a shared
    // lock.
    Opened OpenLockFileForReading(const std::string& path, std::string& error);
    // A new file that must not exist yet.
    bool CreateNew(const std::string& path, std::string& error);
    // Whether the open file is still the one at path (not deleted or put
    // aside since), and was opened by this process (not inherited).
    bool StillAt(const std::string& path) const;

    bool ReadAt(std::uint64_t offset, void* bytes, std::size_t count, std::string& error);
    bool WriteAt(std::uint64_t offset, const void* bytes, std::size_t count, std::string& error);
    std::optional<std::uint64_t> Size(std::string& error);
    bool Truncate(std::uint64_t size, std::string& error);
    // Down to the disk.
    bool Flush(std::string& error);
    void Close();
    bool IsOpen() const;

    // An exclusive lock that other processes respect (an open file
    // description lock natively, LockFileEx on Windows), waiting at most
    // wait for it; shared: a lock that others who only read share, which
    // keeps out the exclusive ones. A lock of one range keeps out only
    // those of ranges that share bytes with it.
    bool Lock(std::chrono::milliseconds wait, std::string& error, bool shared = false, ByteRange range = {});
    void Unlock(ByteRange range = {});

private:
    friend class Mapping;
#if defined(_WIN32)
    void* m_handle = nullptr;
    bool Open(const std::string& path, unsigned long access, unsigned long share, unsigned long disposition,
              std::string& error);
#else
    int m_fd = -1;
    bool Open(const std::string& path, int flags, std::string& error);
#endif
    unsigned long m_opener = 0;
};

// The bytes of an open file in memory, shared with every program that maps
// the file: what one program stores there the others see at once, and a
// kill loses none of it; only a power loss can lose what no Flush took to
// the disk yet.
class Mapping {
public:
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping();

    // The file's first size bytes (the file is at least that long);
    // writable: for changes too (the file open for writing).
    bool Map(File& file, std::size_t size, bool writable, std::string& error);
    void Unmap();
    std::uint8_t* Bytes() const { return m_bytes; }
    // Down to the disk: the mapped bytes from offset on, count of them,
    // then the file's own data.
    bool Flush(File& file, std::size_t offset, std::size_t count, std::string& error);

private:
    std::uint8_t* m_bytes = nullptr;
    std::size_t m_size = 0;
#if defined(_WIN32)
    void* m_section = nullptr;
#endif
};

// The folder at path and the ones above it, made where missing.
bool MakeFolders(const std::string& path, std::string& error);
// The stamp of the file at path; exists is false when there is none.
std::optional<Stamp> StampOf(const std::string& path, std::string& error);
// Renames source to target in one step, replacing a file that is there.
bool RenameOver(const std::string& source, const std::string& target, std::string& error);
// Renames source to target, failing when target exists, whatever appears
// meanwhile.
bool RenameNoReplace(const std::string& source, const std::string& target, std::string& error);
bool RemoveFile(const std::string& path);
// Down to the disk: the folder that holds path, so that a file made or
// renamed there stays after a power loss.
bool FlushFolderOf(const std::string& path, std::string& error);
// The file that path finally names, following symbolic links (also to a
// target that does not exist yet): path itself when it is no link.
std::string FinalPath(const std::string& path);

}  // namespace os
