/*
 * Keeps a one-folder file system in memory and implements the os file calls on it. Every change
 * goes through Record, which applies it to the live disk at once, stamps the file's times from the
 * test clock and appends it to the log. CrashStates replays a prefix of that log on a start disk,
 * once for each combination of how many of each object's unflushed operations survive and how the
 * last surviving write is torn. A File's descriptor is its file number, so opening and closing
 * record nothing. Start resets the log, the times and the unlock call, and is needed before each
 * scenario.
 */
#include "memory_files.h"

#include <algorithm>

#include "os/file.h"

namespace memory_files {
namespace {

Disk g_disk;
std::vector<Operation> g_log;
// Moves only through Tick and is not reset by Start, so stamps keep growing across scenarios.
std::uint64_t g_clock = 1;
struct Times {
    std::uint64_t changed = 0, statusChanged = 0;
};
// Record touches times only on create, write and truncate, so a rename or remove leaves a file's
// times as they were.
std::map<int, Times> g_times;
std::function<void()> g_onUnlock;

void Touch(int file) { g_times[file] = {g_clock, g_clock}; }

// Tears, traced for a 10-byte write at offset 4 into an empty file: Short makes the file 9 bytes
// and copies the first 5; ZerosAfterHalf makes it 14 bytes and copies only 5, so bytes 9 to 13
// keep their old content, zeros here.
void Apply(Disk& disk, const Operation& op, Tear tear = Tear::None) {
    switch (op.kind) {
        case Operation::Create:
            disk.names[op.name] = op.file;
            disk.files[op.file];
            break;
        case Operation::Write: {
            auto& bytes = disk.files[op.file];
            std::size_t count = op.bytes.size();
            if (tear == Tear::Short) count /= 2;
            const std::size_t end =
                static_cast<std::size_t>(op.offset) + (tear == Tear::Short ? count : op.bytes.size());
            if (bytes.size() < end) bytes.resize(end, 0);
            const std::size_t kept = tear == Tear::ZerosAfterHalf ? count / 2 : count;
            std::copy_n(op.bytes.begin(), kept, bytes.begin() + static_cast<std::ptrdiff_t>(op.offset));
            break;
        }
        // A larger size grows the file with zeros.
        case Operation::Truncate: disk.files[op.file].resize(static_cast<std::size_t>(op.offset), 0); break;
        case Operation::Rename: {
            const auto found = disk.names.find(op.name);
            // A missing source changes nothing, so a replay that lost the file's Create still
            // runs.
            if (found == disk.names.end()) break;
            disk.names[op.target] = found->second;
            disk.names.erase(op.name);
            break;
        }
        // Only the name goes; the bytes stay in files, named by none.
        case Operation::Remove: disk.names.erase(op.name); break;
        case Operation::Flush:
        // Flushes change no bytes; they matter only to Pending, where they end an object's pending
        // list.
        case Operation::FlushFolder: break;
    }
}

void Record(Operation op) {
    Apply(g_disk, op);
    if (op.kind == Operation::Write || op.kind == Operation::Truncate || op.kind == Operation::Create) Touch(op.file);
    g_log.push_back(std::move(op));
}

// Creates, renames, removes and folder flushes share key 0, so they are kept or lost as one
// ordered list, apart from the files they name.
int Object(const Operation& op) { return op.OnFolder() ? 0 : op.file; }

// The operations since each object's last flush, by object.
std::map<int, std::vector<std::size_t>> Pending(const std::vector<Operation>& log, std::size_t count) {
    std::map<int, std::vector<std::size_t>> pending;
    for (std::size_t i = 0; i < count; ++i) {
        const Operation& op = log[i];
        auto& list = pending[Object(op)];
        if (op.kind == Operation::Flush || op.kind == Operation::FlushFolder) {
            list.clear();
        } else {
            list.push_back(i);
        }
    }
    return pending;
}

}  // namespace

void Start(const Disk& disk) {
    g_disk = disk;
    g_log.clear();
    g_times.clear();
    g_onUnlock = nullptr;
    for (const auto& [file, bytes] : g_disk.files) Touch(file);
}

Disk& Live() { return g_disk; }
const std::vector<Operation>& Log() { return g_log; }
void Tick() { ++g_clock; }

void SetChanged(const std::string& name, std::uint64_t changed) {
    // at throws std::out_of_range for a name the live disk lacks.
    g_times[g_disk.names.at(name)].changed = changed;
    g_times[g_disk.names.at(name)].statusChanged = g_clock;
}

void OnUnlock(std::function<void()> call) { g_onUnlock = std::move(call); }

std::vector<Disk> CrashStates(const Disk& start, const std::vector<Operation>& log, std::size_t count) {
    const auto pending = Pending(log, count);
    int nextFile = start.nextFile;
    // Scans the whole log, not only the first count operations, so a state's next new file gets a
    // number no logged operation used.
    for (const Operation& op : log) nextFile = std::max(nextFile, op.file + 1);
    // For each object: how many of its pending operations are kept, and how
    // the last kept one is torn.
    struct Choice {
        std::size_t kept;
        Tear tear;
    };
    std::vector<std::vector<Choice>> choices;
    std::vector<const std::vector<std::size_t>*> lists;
    for (const auto& [object, list] : pending) {
        // Only a prefix of each object's list survives. One file with two pending 8-byte writes
        // gives 7 options (0, then 1 and 2 each untorn, Short or ZerosAfterHalf); paired with a
        // folder Create (2 options) that makes 14 states.
        std::vector<Choice> options{{0, Tear::None}};
        for (std::size_t kept = 1; kept <= list.size(); ++kept) {
            options.push_back({kept, Tear::None});
            if (log[list[kept - 1]].kind == Operation::Write && log[list[kept - 1]].bytes.size() > 1) {
                options.push_back({kept, Tear::Short});
                options.push_back({kept, Tear::ZerosAfterHalf});
            }
        }
        choices.push_back(options);
        lists.push_back(&list);
    }
    std::vector<Disk> states;
    std::vector<std::size_t> pick(choices.size(), 0);
    for (;;) {
        // Operations flushed before count are in no list, so they are never lost.
        std::vector<bool> lost(count, false);
        std::vector<Tear> tears(count, Tear::None);
        for (std::size_t o = 0; o < choices.size(); ++o) {
            const Choice& choice = choices[o][pick[o]];
            const auto& list = *lists[o];
            for (std::size_t i = choice.kept; i < list.size(); ++i) lost[list[i]] = true;
            if (choice.kept > 0) tears[list[choice.kept - 1]] = choice.tear;
        }
        Disk disk = start;
        disk.nextFile = nextFile;
        for (std::size_t i = 0; i < count; ++i)
            if (!lost[i]) Apply(disk, log[i], tears[i]);
        states.push_back(std::move(disk));
        std::size_t o = 0;
        while (o < pick.size() && ++pick[o] == choices[o].size()) pick[o++] = 0;
        if (o == pick.size()) break;
    }
    return states;
}

}  // namespace memory_files

// The stand-in itself. A File's descriptor is the number of its file in
// the disk.
namespace os {

using memory_files::g_disk;
using memory_files::Operation;

namespace {

int Named(const std::string& path) {
    const auto found = g_disk.names.find(path);
    return found == g_disk.names.end() ? -1 : found->second;
}

int Make(const std::string& path) {
    const int file = g_disk.nextFile++;
    memory_files::Record({Operation::Create, file, path});
    return file;
}

}  // namespace

File::File(File&& other) noexcept : m_fd(other.m_fd), m_opener(other.m_opener) { other.m_fd = -1; }

File& File::operator=(File&& other) noexcept {
    m_fd = other.m_fd;
    m_opener = other.m_opener;
    other.m_fd = -1;
    return *this;
}

File::~File() { Close(); }
bool File::IsOpen() const { return m_fd >= 0; }
// Only forgets the number; nothing is logged and the bytes stay.
void File::Close() { m_fd = -1; }

Opened File::OpenExisting(const std::string& path, std::string&) {
    m_fd = Named(path);
    return m_fd >= 0 ? Opened::Yes : Opened::Missing;
}

Opened File::OpenForReading(const std::string& path, std::string& error) { return OpenExisting(path, error); }

// The lock file is made when missing and opening always succeeds.
bool File::OpenLockFile(const std::string& path, std::string&) {
    m_fd = Named(path);
    if (m_fd < 0) m_fd = Make(path);
    return true;
}

Opened File::OpenLockFileForReading(const std::string& path, std::string& error) {
    return OpenExisting(path, error);
}

bool File::CreateNew(const std::string& path, std::string& error) {
    if (Named(path) >= 0) {
        error = "File exists";
        return false;
    }
    m_fd = Make(path);
    return true;
}

bool File::StillAt(const std::string& path) const { return m_fd >= 0 && Named(path) == m_fd; }

bool File::ReadAt(std::uint64_t offset, void* bytes, std::size_t count, std::string& error) {
    // An unknown number gets an empty entry from operator[], so the read fails as a short file.
    const auto& content = g_disk.files[m_fd];
    if (offset + count > content.size()) {
        error = "the file ended early";
        return false;
    }
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(offset), count, static_cast<std::uint8_t*>(bytes));
    return true;
}

bool File::WriteAt(std::uint64_t offset, const void* bytes, std::size_t count, std::string&) {
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    // Always reports success; the bytes are in the live disk at once, durable only after a later
    // Flush.
    memory_files::Record({Operation::Write, m_fd, {}, {}, offset, std::vector<std::uint8_t>(at, at + count)});
    return true;
}

std::optional<std::uint64_t> File::Size(std::string&) { return g_disk.files[m_fd].size(); }

bool File::Truncate(std::uint64_t size, std::string&) {
    memory_files::Record({Operation::Truncate, m_fd, {}, {}, size});
    return true;
}

bool File::Flush(std::string&) {
    memory_files::Record({Operation::Flush, m_fd});
    return true;
}

// Never waits and never fails, whatever the timeout or range.
bool File::Lock(std::chrono::milliseconds, std::string&, bool, ByteRange) { return true; }

void File::Unlock(ByteRange) {
    // Taken out and cleared before the call, so it runs once, and a call that unlocks again or
    // sets a new callback does not run itself again.
    auto call = std::move(memory_files::g_onUnlock);
    memory_files::g_onUnlock = nullptr;
    if (call) call();
}

std::optional<Stamp> StampOf(const std::string& path, std::string&) {
    const int file = Named(path);
    // A missing file gives a default Stamp, not a failure.
    if (file < 0) return Stamp{};
    const auto& times = memory_files::g_times[file];
    return Stamp{true, static_cast<std::uint64_t>(file), g_disk.files[file].size(), times.changed, times.statusChanged};
}

bool RenameOver(const std::string& source, const std::string& target, std::string&) {
    // Logged even when source is missing; Apply then changes nothing.
    memory_files::Record({Operation::Rename, 0, source, target});
    return true;
}

bool RemoveFile(const std::string& path) {
    if (Named(path) < 0) return false;
    memory_files::Record({Operation::Remove, 0, path});
    return true;
}

bool FlushFolderOf(const std::string&, std::string&) {
    memory_files::Record({Operation::FlushFolder});
    return true;
}

std::string FinalPath(const std::string& path) { return path; }

}  // namespace os
