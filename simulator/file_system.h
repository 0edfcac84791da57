// The few file operations the flash image needs, on POSIX (file_posix.cpp)
// or on Windows (file_windows.cpp). Failures come back as a text that says
// why, for the trace.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sim::files {

enum class Opened { Yes, Missing, Failed };

// What changes when a file is replaced or written: its identity, size and
// time of last change.
struct Stamp {
    bool exists = false;
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    std::uint64_t changed = 0;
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
    // The file, made empty if it does not exist yet.
    bool OpenOrCreate(const std::string& path, std::string& error);
    // A new file that must not exist yet.
    bool CreateNew(const std::string& path, std::string& error);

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
    // wait for it.
    bool Lock(std::chrono::milliseconds wait, std::string& error);
    void Unlock();

private:
#if defined(_WIN32)
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// The stamp of the file at path; exists is false when there is none.
std::optional<Stamp> StampOf(const std::string& path, std::string& error);
// Puts source in target's place in one step, replacing target.
bool Replace(const std::string& source, const std::string& target, std::string& error);
bool Remove(const std::string& path);
// The file that path finally names, following symbolic links (also to a
// target that does not exist yet).
std::string FinalPath(const std::string& path);
unsigned long ProcessId();

}  // namespace sim::files
