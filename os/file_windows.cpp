/*
 * Wraps Win32 handles for the os layer. File opens with fixed sharing and creation rules, reads
 * and writes at explicit offsets, and sizes, truncates, flushes and locks byte ranges. Mapping
 * maps a File's handle into memory. The free functions make folder chains, stamp a path with its
 * identity, size and times, rename and resolve final paths. Reads, writes and locks carry their
 * offset in an OVERLAPPED, so only Truncate uses the handle's file pointer, and it sets that
 * pointer itself. Open records the opening process for StillAt and leaves the system's error code
 * set for Existing to classify.
 */
#include <windows.h>

#include "os/error.h"
#include "os/file.h"
#include "os/process.h"
#include "os/wide.h"

namespace os {
namespace {

// Stores the system's text for the last error and returns false, so a call can end with "ok ||
// Fail(error)".
bool Fail(std::string& error) {
    error = LastErrorText();
    return false;
}

// Every open except the lock file's lets others read, write, delete and rename the file while it
// is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Others may read and write the lock file, never delete or rename it while
// it is open: a lock file put in its place would end the exclusion.
constexpr DWORD kShareLock = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Splits a 64-bit offset into the two DWORD halves the system reads: 4294967312 gives Offset 16
// and OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

// A range to the end and beyond: every byte from its offset on.
std::uint64_t LengthOf(ByteRange range) { return range.length != 0 ? range.length : ~range.offset; }

}  // namespace

// Moving hands the handle over and nulls the source, so only one File closes it; the opener id
// moves with it for StillAt.
File::File(File&& other) noexcept : m_handle(other.m_handle), m_opener(other.m_opener) { other.m_handle = nullptr; }

// The self-check keeps a self-move from closing the handle it is about to keep.
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = other.m_handle;
        m_opener = other.m_opener;
        other.m_handle = nullptr;
    }
    return *this;
}

File::~File() { Close(); }

bool File::IsOpen() const { return m_handle != nullptr; }

// Nulling the handle makes a second call, and the destructor after it, do nothing.
void File::Close() {
    if (m_handle != nullptr) CloseHandle(m_handle);
    m_handle = nullptr;
}

bool File::Open(const std::string& path, unsigned long access, unsigned long share, unsigned long disposition,
                std::string& error) {
    // Every Open closes the current handle first, so a failed open leaves the File closed rather
    // than still on the old file.
    Close();
    HANDLE handle =
        CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null; storing null instead lets
    // IsOpen and Close use one test.
    m_handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    m_opener = ProcessId();
    if (m_handle != nullptr) return true;
    const DWORD code = GetLastError();  // kept for Existing, whatever LastErrorText leaves
    error = LastErrorText();
    // Restores the code because Existing reads GetLastError right after Open returns, so the error
    // text and that code describe the same failure.
    SetLastError(code);
    return false;
}

// Must run directly after Open, with no system call between, since it classifies by the last
// error. A missing file or a missing folder on the way gives Missing; sharing, access and other
// refusals give Failed.
static Opened Existing(bool opened) {
    if (opened) return Opened::Yes;
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Opened::Missing : Opened::Failed;
}

Opened File::OpenExisting(const std::string& path, std::string& error) {
    return Existing(Open(path, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_EXISTING, error));
}

Opened File::OpenForReading(const std::string& path, std::string& error) {
    return Existing(Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING, error));
}

// OPEN_ALWAYS creates the lock file when it is absent and opens it otherwise, so the first process
// creates it and later ones open the same file.
bool File::OpenLockFile(const std::string& path, std::string& error) {
    return Open(path, GENERIC_READ | GENERIC_WRITE, kShareLock, OPEN_ALWAYS, error);
}

// Shares only read and write, so while this reader holds it no one can delete or rename the lock
// file either.
Opened File::OpenLockFileForReading(const std::string& path, std::string& error) {
    return Existing(Open(path, GENERIC_READ, kShareLock, OPEN_EXISTING, error));
}

// CREATE_NEW fails when anything is already at path, so success means this call made the file.
bool File::CreateNew(const std::string& path, std::string& error) {
    return Open(path, GENERIC_READ | GENERIC_WRITE, kShareAll, CREATE_NEW, error);
}

// True only when this process opened the handle, the file still has a link (zero links means it
// was deleted while open), and path now names a file with the same id. A file renamed away, or
// replaced by another at path, answers false.
bool File::StillAt(const std::string& path) const {
    BY_HANDLE_FILE_INFORMATION info{};
    std::string error;
    const auto named = StampOf(path, error);
    if (m_handle == nullptr || m_opener != ProcessId() || !GetFileInformationByHandle(m_handle, &info) ||
        info.nNumberOfLinks == 0 || !named || !named->exists)
        return false;
    // Xoring in the volume serial shifted 40 bits repeats StampOf's formula, so the two ids
    // compare equal for the same file.
    const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return named->id == (index ^ (std::uint64_t{info.dwVolumeSerialNumber} << 40));
}

// Loops until count bytes have arrived, since one ReadFile may return fewer than asked. Each pass
// asks for at most 0x40000000 bytes so the size fits a DWORD: 3 GiB from offset 0 goes as reads at
// 0, 1 GiB and 2 GiB.
bool File::ReadAt(std::uint64_t offset, void* bytes, std::size_t count, std::string& error) {
    auto* at = static_cast<char*>(bytes);
    while (count > 0) {
        OVERLAPPED overlapped = At(offset);
        DWORD got = 0;
        const DWORD ask = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        if (!ReadFile(m_handle, at, ask, &got, &overlapped)) return Fail(error);
        // Success with zero bytes means the file ends before offset plus count; without this check
        // the loop would never end.
        if (got == 0) {
            error = "the file ended early";
            return false;
        }
        at += got;
        offset += got;
        count -= got;
    }
    return true;
}

bool File::WriteAt(std::uint64_t offset, const void* bytes, std::size_t count, std::string& error) {
    const auto* at = static_cast<const char*>(bytes);
    while (count > 0) {
        OVERLAPPED overlapped = At(offset);
        DWORD put = 0;
        const DWORD ask = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        // A write that reports zero bytes counts as a failure, so the loop cannot spin without
        // progress.
        if (!WriteFile(m_handle, at, ask, &put, &overlapped) || put == 0) return Fail(error);
        at += put;
        offset += put;
        count -= put;
    }
    return true;
}

std::optional<std::uint64_t> File::Size(std::string& error) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_handle, &size)) {
        error = LastErrorText();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Moves the handle's pointer to size and ends the file there, cutting or extending it.
bool File::Truncate(std::uint64_t size, std::string& error) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    return (SetFilePointerEx(m_handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(m_handle)) || Fail(error);
}

bool File::Flush(std::string& error) { return FlushFileBuffers(m_handle) || Fail(error); }

// Polls: each try fails at once when the range is held, then the call sleeps a millisecond and
// retries until the wait has passed, so a zero wait still makes one try. A range of length 0 runs
// from its offset to the top of the 64-bit space: offset 100 gives length 2^64 - 101, which also
// covers later growth of the file.
bool File::Lock(std::chrono::milliseconds wait, std::string& error, bool shared, ByteRange range) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const DWORD how = (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY;
    const std::uint64_t length = LengthOf(range);
    for (;;) {
        OVERLAPPED overlapped = At(range.offset);
        if (LockFileEx(m_handle, how, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &overlapped))
            return true;
        const DWORD code = GetLastError();
        // Only a held range or a pending answer is worth waiting for; any other error ends the
        // call with the system's text.
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) return Fail(error);
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "another program holds it";
            return false;
        }
        Sleep(1);
    }
}

// Must get the same offset and length as the Lock it ends. Passing the same ByteRange gives the
// same LengthOf result. The result is not checked.
void File::Unlock(ByteRange range) {
    const std::uint64_t length = LengthOf(range);
    OVERLAPPED overlapped = At(range.offset);
    UnlockFileEx(m_handle, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &overlapped);
}

Mapping::~Mapping() { Unmap(); }

// Drops any earlier view first. size becomes the high and low DWORDs of the section's maximum
// size. A writable section larger than the file makes the system grow the file. The view covers
// the section from offset 0, and m_size is set only after both steps succeed.
bool Mapping::Map(File& file, std::size_t size, bool writable, std::string& error) {
    Unmap();
    const auto high = static_cast<DWORD>(static_cast<std::uint64_t>(size) >> 32);
    m_section = CreateFileMappingW(file.m_handle, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY, high,
                                   static_cast<DWORD>(size), nullptr);
    if (m_section == nullptr) return Fail(error);
    m_bytes =
        static_cast<std::uint8_t*>(MapViewOfFile(m_section, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, size));
    if (m_bytes == nullptr) {
        // Takes the error text before Unmap, whose CloseHandle could replace the last error.
        Fail(error);
        Unmap();
        return false;
    }
    m_size = size;
    return true;
}

// Releases the view before its section and zeroes every field, so a later Unmap or the destructor
// does nothing more.
void Mapping::Unmap() {
    if (m_bytes != nullptr) UnmapViewOfFile(m_bytes);
    if (m_section != nullptr) CloseHandle(m_section);
    m_bytes = nullptr;
    m_section = nullptr;
    m_size = 0;
}

// offset + count must lie within the view. Writes that range's dirty pages to the file, then
// flushes the file to the disk. If the first step fails, the second is skipped.
bool Mapping::Flush(File& file, std::size_t offset, std::size_t count, std::string& error) {
    return (FlushViewOfFile(m_bytes + offset, count) || Fail(error)) && file.Flush(error);
}

// Every folder on the way is tried: one that cannot be made may be there
// already ("C:", a share's name, a folder this user may not list), and only
// the last one tells. The reason given is that of the first that failed.
bool MakeFolders(const std::string& path, std::string& error) {
    const std::wstring wide = Wide(path);
    std::string firstFailure;
    // For C:\a\b the loop tries C: (skipped as a drive), then C:\a, then the whole path on the
    // last pass, when find returns npos and substr takes everything. A leading separator yields an
    // empty folder, which is skipped.
    for (std::size_t slash = wide.find_first_of(L"\\/", 0);; slash = wide.find_first_of(L"\\/", slash + 1)) {
        const std::wstring folder = wide.substr(0, slash);
        const bool made = folder.empty() || folder.back() == L':' || CreateDirectoryW(folder.c_str(), nullptr) ||
                          GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_ACCESS_DENIED;
        if (!made && firstFailure.empty())
            firstFailure = "cannot make " + Utf8(folder.c_str()) + ": " + LastErrorText();
        if (slash == std::wstring::npos) break;
    }
    // Success is judged by what is at path at the end: a folder there is enough even if a step
    // failed.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    error = firstFailure.empty() ? "cannot make " + path + ": " + LastErrorText() : firstFailure;
    return false;
}

// Opening with no access reads metadata only, and FILE_FLAG_BACKUP_SEMANTICS lets folders open
// too. Only ERROR_FILE_NOT_FOUND gives an empty Stamp; other failures, such as a missing parent
// folder, give nullopt and set error.
std::optional<Stamp> StampOf(const std::string& path, std::string& error) {
    HANDLE handle =
        CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return Stamp{};
        error = LastErrorText();
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    const bool got = GetFileInformationByHandle(handle, &info) &&
                     GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times);
    // The text is taken before CloseHandle, which could change the last error.
    if (!got) error = LastErrorText();
    CloseHandle(handle);
    if (!got) return std::nullopt;
    // The id is the file index xored with the volume serial shifted 40 bits, as in StillAt. The
    // times are the system's 100-nanosecond counts: last write, then last change.
    auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    return Stamp{true, join(info.nFileIndexHigh, info.nFileIndexLow) ^ (std::uint64_t{info.dwVolumeSerialNumber} << 40),
                 join(info.nFileSizeHigh, info.nFileSizeLow),
                 join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
                 static_cast<std::uint64_t>(times.ChangeTime.QuadPart)};
}

// MOVEFILE_REPLACE_EXISTING replaces the target in one move, and MOVEFILE_WRITE_THROUGH returns
// only once the move is on the disk.
bool RenameOver(const std::string& source, const std::string& target, std::string& error) {
    return MoveFileExW(Wide(source).c_str(), Wide(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
           Fail(error);
}

// Without the replace flag the move fails when target exists.
bool RenameNoReplace(const std::string& source, const std::string& target, std::string& error) {
    return MoveFileExW(Wide(source).c_str(), Wide(target).c_str(), MOVEFILE_WRITE_THROUGH) || Fail(error);
}

// True only when the file was deleted; the reason is dropped.
bool RemoveFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

// A rename already goes to the disk with MOVEFILE_WRITE_THROUGH. A made file
// is flushed with its folder where the file system can flush a folder
// (NTFS, and Wine on a POSIX folder); where it cannot, there is nothing more
// a program can do, so that is no failure.
bool FlushFolderOf(const std::string& path, std::string&) {
    const std::size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // FlushFileBuffers needs write access. A folder that cannot be opened this way is passed over,
    // and the flush result is ignored.
    HANDLE handle = CreateFileW(Wide(folder).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return true;
    FlushFileBuffers(handle);
    CloseHandle(handle);
    return true;
}

std::string FinalPath(const std::string& path) {
    const HANDLE handle =
        CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;
    // 32768 wide characters hold the longest extended-length path; a length at or above the buffer
    // size means the name did not fit, and the input is returned.
    std::wstring name(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    if (length == 0 || length >= name.size()) return path;
    name.resize(length);
    // Strips the extended-length prefix. For \\?\UNC\server\share, substr(7) keeps \server\share,
    // and the added backslash gives \\server\share. \\?\C:\x becomes C:\x.
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        name = L"\\" + name.substr(7);
    } else if (name.rfind(L"\\\\?\\", 0) == 0) {
        name = name.substr(4);
    }
    return Utf8(name.c_str());
}

}  // namespace os
