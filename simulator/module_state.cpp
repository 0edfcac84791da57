#include "simulator/module_state.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "os/process.h"
#include "simulator/control.h"

namespace sim {
namespace {

constexpr auto kStateLockWait = std::chrono::seconds(5);
constexpr char kStateMagic[8] = {'V', 'N', 'X', 'S', 'I', 'M', 'M', 'D'};
constexpr std::size_t kStateHeaderBytes = 4096;
constexpr std::size_t kStateRegisterBytes = 0x10000;
constexpr std::size_t kBoardBytes = 4096;  // the protection, then the slots' slaves
constexpr std::size_t kSlotsAt = 16;       // in the board: a 16-bit slave per slot, 0xFFFF for none
constexpr std::size_t kEepromRoom = 4096;
constexpr std::size_t kBoardAt = 2 * kStateRegisterBytes;  // in the state, after the two register files

// The header's fields: where each lies, little-endian.
enum Field : std::size_t {
    kFormatAt = 8,          // 32 bits
    kHeaderBytesAt = 12,    // 32 bits
    kCapacityAt = 16,       // the flash's bytes
    kStateChecksumAt = 24,  // of the state
    kSequenceAt = 32,       // changes made
    kPendingAt = 40,        // 32 bits: 1 while a change in the journal is not made yet
    kKindAt = 44,           // 32 bits: the change's ChangeKind
    kOffsetAt = 48,         // where in the state it starts
    kCountAt = 56,          // how many bytes it changes
    kFillAt = 64,           // the byte a fill writes
    kChecksumAfterAt = 72,  // the state's checksum once it is made
    kRecordAt = 80,         // checksum of the change's fields from kKindAt on, and of its bytes
    kHolderAt = 88,         // the token of the program that holds the change lock, 0 for none
};

// The lock file's bytes: the one lock of the file's own work (making the
// state, its temporaries) over the first range, and past it one byte per
// program, locked by the program whose token it is for as long as it has
// the state open, so that a token in kHolderAt whose byte is free is a
// killed program's.
constexpr std::uint64_t kTokenBytesAt = std::uint64_t{1} << 40;
constexpr os::ByteRange kFileWork{0, kTokenBytesAt};
constexpr int kTokenTries = 16;
constexpr int kLockSpins = 64;
// The identity registers at the bottom of the controller's register file
// ("VX", revision 1.0) and the sensor's chip id at 0x300A.
constexpr std::uint8_t kStateAsicIdentity[] = {0x56, 0x58, 0x01, 0x00};
constexpr std::size_t kStateSensorIdAt = 0x300A;
constexpr std::uint8_t kStateSensorId[] = {0x56, 0x40};

enum ChangeKind : std::uint32_t { kChangeWrite = 1, kChangeFill = 2, kChangePowerCycle = 3 };

std::uint64_t GetField(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

void PutField(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The checksum is a sum over the state's 8-byte words, each mixed with its
// place, so that a change adds what its words give and takes away what the
// words it replaced gave.
std::uint64_t WordTerm(std::size_t word, std::uint64_t value) {
    std::uint64_t z = value ^ (static_cast<std::uint64_t>(word) * 0x9E3779B97F4A7C15u + 0x632BE59BD9B4E019u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

std::uint64_t WordTerms(std::size_t offset, const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < count; i += 8) sum += WordTerm((offset + i) / 8, GetField(bytes + i, 8));
    return sum;
}

std::uint64_t RecordHash(const std::uint8_t* bytes, std::size_t count, std::uint64_t hash = 0xCBF29CE484222325u) {
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3u;
    return hash;
}

std::string InFolder(const std::string& folder, const std::string& name) {
#if defined(_WIN32)
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    if (!folder.empty() && (folder.back() == '/' || folder.back() == separator)) return folder + name;
    return folder + separator + name;
}

std::size_t WholePages(std::size_t bytes) { return (bytes + 4095) / 4096 * 4096; }

os::ByteRange TokenByte(std::uint64_t token) { return {kTokenBytesAt + token, 1}; }

}  // namespace

// One change: count bytes at offset of the state, aligned to its words,
// from bytes (a write), all fill (a fill), or the registers' defaults (a
// power cycle).
struct ModuleState::Change {
    std::uint32_t kind;
    std::size_t offset;
    std::size_t count;
    std::uint8_t fill = 0xFF;
    const std::uint8_t* bytes = nullptr;
};

ModuleState::ModuleState(std::size_t flashBytes) : m_flashBytes(flashBytes) {
    m_size = kStateHeaderBytes + JournalBytes() + StateBytes();
    m_memory = new std::uint8_t[m_size]();
    m_bytes = m_memory;
    Apply(Change{kChangePowerCycle, 0, Offset(Region::Eeprom)});
    std::memset(State() + Offset(Region::Eeprom), 0xFF, kEepromBytes);
    std::memset(State() + Offset(Region::Flash), 0xFF, m_flashBytes);
    PutField(m_bytes + kStateChecksumAt, WordTerms(0, State(), StateBytes()), 8);
    m_checked = true;
}

ModuleState::ModuleState(const std::string& folder, int index, std::size_t flashBytes, bool syncEachCall)
    : m_flashBytes(flashBytes), m_kept(true), m_syncEachCall(syncEachCall) {
    Open(folder, index, flashBytes);
}

ModuleState::~ModuleState() {
    if (m_kept) Flush();
    delete[] m_memory;
}

std::string ModuleState::FolderOf(const std::string& folder, int index) {
    return InFolder(folder, "device-" + std::to_string(index));
}

std::size_t ModuleState::Offset(Region region) {
    switch (region) {
        case Region::Asic: return 0;
        case Region::Sensor: return kStateRegisterBytes;
        case Region::Slaves: return kBoardAt + kBoardBytes;
        case Region::Eeprom: return (2 + kMostOtherSlaves) * kStateRegisterBytes + kBoardBytes;
        case Region::Flash: return (2 + kMostOtherSlaves) * kStateRegisterBytes + kBoardBytes + kEepromRoom;
    }
    return 0;
}

std::size_t ModuleState::StateBytes() const { return Offset(Region::Flash) + m_flashBytes; }

// Room for the largest write (a whole flash, or a whole register file) with
// the words at its two ends.
std::size_t ModuleState::JournalBytes() const { return WholePages(std::max(m_flashBytes, kStateRegisterBytes) + 16); }

std::uint8_t* ModuleState::State() const { return m_bytes + kStateHeaderBytes + JournalBytes(); }

std::string ModuleState::Named() const { return "the module state " + m_path; }

std::optional<std::size_t> ModuleState::KeptCapacity(const std::string& folder, int index) {
    os::File file;
    std::string error;
    std::uint8_t header[kCapacityAt + 8] = {};
    if (file.OpenForReading(InFolder(FolderOf(folder, index), "module"), error) != os::Opened::Yes ||
        !file.ReadAt(0, header, sizeof header, error) || std::memcmp(header, kStateMagic, sizeof kStateMagic) != 0 ||
        GetField(header + kFormatAt, 4) != kModuleFormat)
        return std::nullopt;
    const auto capacity = static_cast<std::size_t>(GetField(header + kCapacityAt, 8));
    return IsFlashCapacity(capacity) ? std::optional<std::size_t>(capacity) : std::nullopt;
}

void ModuleState::Open(const std::string& folder, int index, std::size_t flashBytes) {
    const std::string own = FolderOf(folder, index);
    m_path = InFolder(own, "module");
    std::string error;
    if (!os::MakeFolders(own, error)) {
        m_broken = "cannot keep device " + std::to_string(index) + "'s module: " + error;
        return;
    }
    const std::string lockPath = InFolder(own, "lock");
    if (m_lock.OpenLockFile(lockPath, error)) {
        m_hasLock = true;
    } else {
        const os::Opened opened = m_lock.OpenLockFileForReading(lockPath, error);
        if (opened == os::Opened::Failed) {
            m_broken = "cannot open the lock file " + lockPath + ": " + error;
            return;
        }
        m_hasLock = opened == os::Opened::Yes;
        m_readOnly = true;
    }
    if (m_hasLock && !m_readOnly && !TakeToken(error)) {
        m_broken = "cannot lock " + lockPath + ": " + error;
        return;
    }
    if (m_hasLock && !m_lock.Lock(kStateLockWait, error, m_readOnly, kFileWork)) {
        m_broken = "cannot lock " + lockPath + ": " + error;
        return;
    }
    const os::Opened opened = m_readOnly ? m_file.OpenForReading(m_path, error) : m_file.OpenExisting(m_path, error);
    std::optional<std::string> failure;
    if (opened == os::Opened::Missing && m_readOnly) {
        failure = "cannot keep device " + std::to_string(index) + "'s module: " + own + " may only be read";
    } else if (opened == os::Opened::Missing) {
        failure = Create(flashBytes);
    } else if (opened == os::Opened::Failed && m_file.OpenForReading(m_path, error) == os::Opened::Yes) {
        m_readOnly = true;
    } else if (opened == os::Opened::Failed) {
        failure = "cannot open " + Named() + ": " + error;
    }
    if (!failure && !m_readOnly) {
        os::RemoveFile(m_path + ".tmp");
        os::RemoveFile(m_path + ".saved.tmp");
    }
    if (!failure) failure = Map();
    if (m_hasLock) m_lock.Unlock(kFileWork);
    if (failure) m_broken = *failure + "; delete " + own + " to start the module anew";
}

std::optional<std::string> ModuleState::Create(std::size_t flashBytes) {
    m_flashBytes = flashBytes;
    ModuleState fresh(flashBytes);
    PutField(fresh.m_bytes + kFormatAt, kModuleFormat, 4);
    PutField(fresh.m_bytes + kHeaderBytesAt, kStateHeaderBytes, 4);
    PutField(fresh.m_bytes + kCapacityAt, flashBytes, 8);
    std::memcpy(fresh.m_bytes, kStateMagic, sizeof kStateMagic);
    if (auto error = WriteWhole(m_path, fresh.m_bytes, fresh.State())) return "cannot make " + Named() + ": " + *error;
    std::string error;
    return m_file.OpenExisting(m_path, error) == os::Opened::Yes
               ? std::nullopt
               : std::optional<std::string>("cannot open " + Named() + ": " + error);
}

// The header (its journal empty) and the state whole in a file at path, on
// the disk: made beside it, then renamed into place. Made only under the
// lock, so that a temporary left by a killed program is no other's.
std::optional<std::string> ModuleState::WriteWhole(const std::string& path, const std::uint8_t* header,
                                                   const std::uint8_t* state) const {
    const std::string temporary = path + ".tmp";
    os::File file;
    std::string error;
    os::RemoveFile(temporary);
    std::vector<std::uint8_t> headerCopy(header, header + kStateHeaderBytes);
    PutField(headerCopy.data() + kHolderAt, 0, 8);  // no one holds the copy's lock
    const bool written = file.CreateNew(temporary, error) && file.Truncate(m_size, error) &&
                         file.WriteAt(0, headerCopy.data(), kStateHeaderBytes, error) &&
                         file.WriteAt(kStateHeaderBytes + JournalBytes(), state, StateBytes(), error) &&
                         file.Flush(error);
    file.Close();
    if (!written || !os::RenameOver(temporary, path, error) || !os::FlushFolderOf(path, error)) {
        os::RemoveFile(temporary);
        return error;
    }
    return std::nullopt;
}

bool ModuleState::Whole(const std::uint8_t* file) const {
    return GetField(file + kPendingAt, 4) == 0 && WordTerms(0, file + kStateHeaderBytes + JournalBytes(),
                                                            StateBytes()) == GetField(file + kStateChecksumAt, 8);
}

// The copy of the last flush, when it is whole and of this module's kind.
bool ModuleState::Restore() {
    os::File file;
    std::string error;
    std::vector<std::uint8_t> saved(m_size);
    const auto size =
        file.OpenForReading(m_path + ".saved", error) == os::Opened::Yes ? file.Size(error) : std::nullopt;
    if (!size || *size != m_size || !file.ReadAt(0, saved.data(), m_size, error) ||
        std::memcmp(saved.data(), m_bytes, kStateChecksumAt) != 0 || !Whole(saved.data()))
        return false;
    // Around the change lock's holder, this program, whom others see there.
    std::memcpy(m_bytes, saved.data(), kHolderAt);
    std::memcpy(m_bytes + kHolderAt + 8, saved.data() + kHolderAt + 8, m_size - kHolderAt - 8);
    return !FlushRange(0, m_size);
}

std::optional<std::string> ModuleState::Map() {
    std::string error;
    std::uint8_t header[kStateHeaderBytes] = {};
    const auto size = m_file.Size(error);
    if (!size || !m_file.ReadAt(0, header, std::min<std::uint64_t>(*size, sizeof header), error))
        return "cannot read " + Named() + ": " + error;
    if (*size < sizeof header || std::memcmp(header, kStateMagic, sizeof kStateMagic) != 0)
        return Named() + " is no module state of this simulator";
    const auto format = static_cast<std::uint32_t>(GetField(header + kFormatAt, 4));
    if (format != kModuleFormat)
        return Named() + " is of format " + std::to_string(format) + ", which this library (format " +
               std::to_string(kModuleFormat) + ") does not read";
    const auto capacity = static_cast<std::size_t>(GetField(header + kCapacityAt, 8));
    if (!IsFlashCapacity(capacity) || GetField(header + kHeaderBytesAt, 4) != kStateHeaderBytes)
        return Named() + " is torn (its header is not whole)";
    m_flashBytes = capacity;
    m_size = kStateHeaderBytes + JournalBytes() + StateBytes();
    if (*size != m_size)
        return Named() + " holds " + std::to_string(*size) + " bytes, not the " + std::to_string(m_size) +
               " of a module with a " + std::to_string(capacity) + "-byte flash (is it torn?)";
    if (!m_mapping.Map(m_file, m_size, !m_readOnly, error)) return "cannot map " + Named() + ": " + error;
    m_bytes = m_mapping.Bytes();
    return std::nullopt;
}

std::optional<std::string> ModuleState::Begin() {
    if (!m_broken.empty()) return m_broken;
    if (!m_kept) return std::nullopt;
    if (m_readOnly) return Quiet();
    std::string error;
    if (!TakeChangeLock(error)) return "cannot lock " + m_path + ": " + error;
    m_locked = true;
    std::optional<std::string> failure = Complete();
    if (!failure && !m_checked) {
        if (Whole(m_bytes)) {
            m_checked = true;
        } else if (Restore()) {
            m_checked = true;
            failure = Named() +
                      " was torn (was the power lost before it reached the disk?); the state of its last "
                      "flush is back, and this call fails";
        } else {
            failure = Torn();
        }
    }
    if (failure) End();
    return failure;
}

std::string ModuleState::Torn() {
    m_broken = Named() + " is torn (was the power lost before it reached the disk?); delete " +
               m_path.substr(0, m_path.size() - 7) + " to start the module anew";
    return m_broken;
}

// A program that may only read the state cannot take the change lock: it
// waits until no change is in the making (one whose holder is gone stays
// cut short until a program that may write completes it), and the first
// time checks that the state is whole, over again when a change came in
// between.
std::optional<std::string> ModuleState::Quiet() {
    const auto deadline = std::chrono::steady_clock::now() + kStateLockWait;
    std::optional<std::uint64_t> countAtFirstCheck;
    for (int turn = 0;; ++turn) {
        const std::uint64_t count = Counted();
        if (Pending() == 0) {
            if (m_checked) return std::nullopt;
            if (!countAtFirstCheck) countAtFirstCheck = count;
            const bool whole = Whole(m_bytes);
            if (!ReadHolds(count)) {
                // A program that writes on and on leaves no check of the
                // whole state without a change in it. Each change comes from
                // a program that found the state whole before it; of one,
                // the program may have only completed a change cut short
                // and then found the state torn, so two are needed.
                if (Counted() >= *countAtFirstCheck + 2) m_checked = true;
                continue;
            }
            if (!whole) return Torn();
            m_checked = true;
            return std::nullopt;
        }
        if (turn >= kLockSpins && !Lives(Holder().load(std::memory_order_acquire)) && Pending() != 0 &&
            Counted() == count)
            return Named() + " holds a change cut short, which only a program that may write it can complete";
        if (std::chrono::steady_clock::now() >= deadline) return "cannot lock " + m_path + ": another program holds it";
        if (turn < kLockSpins) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

std::atomic_ref<std::uint64_t> ModuleState::Holder() const {
    return std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(m_bytes + kHolderAt));
}

std::uint64_t ModuleState::Counted() const {
    return std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(m_bytes + kSequenceAt))
        .load(std::memory_order_acquire);
}

std::uint32_t ModuleState::Pending() const {
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(m_bytes + kPendingAt))
        .load(std::memory_order_acquire);
}

// This program's token: a random one whose byte no other program holds,
// locked until the lock file closes (also by a kill). A lock over every
// byte (an older simulator's, for one call) keeps each out for a moment.
bool ModuleState::TakeToken(std::string& error) {
    const auto deadline = std::chrono::steady_clock::now() + kStateLockWait;
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(os::ProcessId()),
                       static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
                       static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this))};
    std::mt19937_64 random(seed);
    for (int turn = 0;; ++turn) {
        const std::uint64_t token = random() % (kTokenBytesAt - 1) + 1;
        if (m_lock.Lock(std::chrono::milliseconds(0), error, false, TokenByte(token))) {
            m_token = token;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (turn >= kTokenTries) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Whether the program of token still has the state open: its byte is
// locked.
bool ModuleState::Lives(std::uint64_t token) {
    if (token == 0 || token == m_token || !m_hasLock) return false;
    std::string error;
    if (!m_lock.Lock(std::chrono::milliseconds(0), error, true, TokenByte(token))) return true;
    m_lock.Unlock(TokenByte(token));
    return false;
}

// The lock of the state's changes: this program's token in kHolderAt, set
// and cleared in the shared memory, with no call of the system while no
// other program holds it. A holder killed never let go: its token, whose
// program is gone, is taken over, and Complete makes the change it cut
// short. (A token of this program found there is one of a program before
// it, whose token it drew again.)
bool ModuleState::TakeChangeLock(std::string& error) {
    const auto holder = Holder();
    const auto deadline = std::chrono::steady_clock::now() + kStateLockWait;
    for (int turn = 0;; ++turn) {
        std::uint64_t held = 0;
        if (holder.compare_exchange_strong(held, m_token, std::memory_order_acquire)) return true;
        if (turn < kLockSpins) {
            std::this_thread::yield();
            continue;
        }
        if (!Lives(held) && holder.compare_exchange_strong(held, m_token, std::memory_order_acquire)) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "another program holds it";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ModuleState::LetGo() { Holder().store(0, std::memory_order_release); }

// A change sets its pending mark, changes the bytes, counts itself and
// clears the mark, each step after the one before: a read that saw no mark
// before and after it and the same count saw no change.
std::optional<std::uint64_t> ModuleState::ReadBegin() const {
    if (!m_kept) return 0;
    if (!m_checked || !m_broken.empty()) return std::nullopt;
    const std::uint64_t count = Counted();
    if (Pending() != 0) return std::nullopt;
    return count;
}

bool ModuleState::ReadHolds(std::uint64_t token) const {
    if (!m_kept) return true;
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint32_t pending = Pending();
    return pending == 0 && Counted() == token;
}

void ModuleState::End() {
    if (m_locked) LetGo();
    m_locked = false;
}

// A change cut short by a kill is made again from the journal. One whose
// record is not whole never touched the state: a power loss took it before
// its mark, or before the record itself, reached the disk.
std::optional<std::string> ModuleState::Complete() {
    if (GetField(m_bytes + kPendingAt, 4) == 0) return std::nullopt;
    if (m_readOnly) return Named() + " holds a change cut short, which only a program that may write it can complete";
    const Change change{static_cast<std::uint32_t>(GetField(m_bytes + kKindAt, 4)),
                        static_cast<std::size_t>(GetField(m_bytes + kOffsetAt, 8)),
                        static_cast<std::size_t>(GetField(m_bytes + kCountAt, 8)),
                        static_cast<std::uint8_t>(GetField(m_bytes + kFillAt, 1)), m_bytes + kStateHeaderBytes};
    const bool fits = change.offset % 8 == 0 && change.count % 8 == 0 && change.offset <= StateBytes() &&
                      change.count <= StateBytes() - change.offset &&
                      (change.kind != kChangeWrite || change.count <= JournalBytes());
    const std::uint64_t record = RecordHash(change.kind == kChangeWrite && fits ? change.bytes : nullptr,
                                            change.kind == kChangeWrite && fits ? change.count : 0,
                                            RecordHash(m_bytes + kKindAt, kRecordAt - kKindAt));
    if (fits && record == GetField(m_bytes + kRecordAt, 8) &&
        (change.kind == kChangeWrite || change.kind == kChangeFill || change.kind == kChangePowerCycle)) {
        Apply(change);
        PutField(m_bytes + kStateChecksumAt, GetField(m_bytes + kChecksumAfterAt, 8), 8);
    }
    // Counted, so that a read without the lock that began before the change
    // was cut short does not hold.
    PutField(m_bytes + kSequenceAt, GetField(m_bytes + kSequenceAt, 8) + 1, 8);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    PutField(m_bytes + kPendingAt, 0, 4);
    m_changed = true;
    return m_syncEachCall ? FlushRange(0, kStateHeaderBytes + JournalBytes() + StateBytes()) : std::nullopt;
}

void ModuleState::Apply(const Change& change) { Produce(change, State() + change.offset); }

// The bytes of the change, from at.
void ModuleState::Produce(const Change& change, std::uint8_t* at) {
    if (change.kind == kChangeWrite) {
        std::memmove(at, change.bytes, change.count);
    } else if (change.kind == kChangeFill) {
        std::memset(at, change.fill, change.count);
    } else {
        std::memset(at, 0, change.count);
        std::copy(std::begin(kStateAsicIdentity), std::end(kStateAsicIdentity), at + Offset(Region::Asic));
        std::copy(std::begin(kStateSensorId), std::end(kStateSensorId), at + Offset(Region::Sensor) + kStateSensorIdAt);
        std::uint8_t* board = at + kBoardAt;
        board[0] = 1;
        std::memset(board + kSlotsAt, 0xFF, 2 * kMostOtherSlaves);
    }
}

// The journal takes the change and the checksum the state will have, then
// the mark that it is pending; then the change is made and the mark
// cleared. With VNXSIM_SYNC=call the journal reaches the disk before the
// change, and the change before the call returns.
std::optional<std::string> ModuleState::Make(const Change& change) {
    if (!m_broken.empty()) return m_broken;
    if (m_readOnly) return Named() + " may only be read; it is unchanged";
    // Made into a copy of its words first, so that its checksum is known.
    std::vector<std::uint8_t> after(change.count);
    const std::uint8_t* before = State() + change.offset;
    Produce(change, after.data());
    const std::uint64_t checksumAfter = GetField(m_bytes + kStateChecksumAt, 8) -
                                        WordTerms(change.offset, before, change.count) +
                                        WordTerms(change.offset, after.data(), change.count);
    std::uint8_t* journal = m_bytes + kStateHeaderBytes;
    if (change.kind == kChangeWrite) std::memcpy(journal, after.data(), change.count);
    PutField(m_bytes + kKindAt, change.kind, 4);
    PutField(m_bytes + kOffsetAt, change.offset, 8);
    PutField(m_bytes + kCountAt, change.count, 8);
    PutField(m_bytes + kFillAt, change.fill, 8);
    PutField(m_bytes + kChecksumAfterAt, checksumAfter, 8);
    PutField(m_bytes + kRecordAt,
             RecordHash(journal, change.kind == kChangeWrite ? change.count : 0,
                        RecordHash(m_bytes + kKindAt, kRecordAt - kKindAt)),
             8);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    PutField(m_bytes + kPendingAt, 1, 4);
    m_changed = true;
    if (m_syncEachCall) {
        if (auto error = FlushRange(0, kStateHeaderBytes + (change.kind == kChangeWrite ? change.count : 0))) {
            // Not made, and never to be made from this journal; counted, so
            // that a reader that saw the mark sees it was another change's.
            PutField(m_bytes + kSequenceAt, GetField(m_bytes + kSequenceAt, 8) + 1, 8);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            PutField(m_bytes + kPendingAt, 0, 4);
            return *error + "; the module is unchanged";
        }
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(State() + change.offset, after.data(), change.count);
    PutField(m_bytes + kStateChecksumAt, checksumAfter, 8);
    PutField(m_bytes + kSequenceAt, GetField(m_bytes + kSequenceAt, 8) + 1, 8);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    PutField(m_bytes + kPendingAt, 0, 4);
    if (m_syncEachCall) {
        auto error = FlushRange(kStateHeaderBytes + JournalBytes() + change.offset, change.count);
        if (!error) error = FlushRange(0, kStateHeaderBytes);
        if (error) return *error + "; the change is made, but it may not be on the disk";
    }
    return std::nullopt;
}

std::optional<std::string> ModuleState::FlushRange(std::size_t offset, std::size_t count) {
    if (!m_kept) return std::nullopt;
    std::string error;
    if (!m_mapping.Flush(m_file, offset, count, error)) return "cannot flush " + Named() + ": " + error;
    return std::nullopt;
}

std::optional<std::string> ModuleState::Write(Region region, std::size_t offset, const std::uint8_t* bytes,
                                              std::size_t count) {
    return WriteAt(Offset(region) + offset, bytes, count);
}

std::optional<std::string> ModuleState::WriteAt(std::size_t at, const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return std::nullopt;
    const std::size_t first = at - at % 8, last = (at + count + 7) / 8 * 8;
    std::vector<std::uint8_t> words(State() + first, State() + last);
    std::memcpy(words.data() + (at - first), bytes, count);
    return Make(Change{kChangeWrite, first, last - first, 0, words.data()});
}

std::optional<std::string> ModuleState::Fill(Region region, std::size_t offset, std::size_t count, std::uint8_t value) {
    const std::size_t at = Offset(region) + offset;
    if (at % 8 != 0 || count % 8 != 0) {
        std::vector<std::uint8_t> bytes(count, value);
        return Write(region, offset, bytes.data(), count);
    }
    return Make(Change{kChangeFill, at, count, value});
}

bool ModuleState::Protected() const { return State()[kBoardAt] != 0; }

std::optional<std::string> ModuleState::SetProtected(bool on) {
    const std::uint8_t value = on ? 1 : 0;
    if (Protected() == on) return std::nullopt;
    return WriteAt(kBoardAt, &value, 1);
}

std::optional<int> ModuleState::SlotOf(std::uint16_t slave) const {
    const std::uint8_t* slots = State() + kBoardAt + kSlotsAt;
    for (int slot = 0; slot < kMostOtherSlaves; ++slot)
        if (GetField(slots + 2 * slot, 2) == slave) return slot;
    return std::nullopt;
}

std::optional<std::string> ModuleState::MakeSlot(std::uint16_t slave, int& slot) {
    if (auto found = SlotOf(slave)) {
        slot = *found;
        return std::nullopt;
    }
    const auto free = SlotOf(0xFFFF);
    if (!free)
        return "a module keeps the registers of at most " + std::to_string(kMostOtherSlaves) +
               " other I2C slaves; a power cycle forgets them";
    slot = *free;
    std::uint8_t address[2];
    PutField(address, slave, 2);
    if (auto error = Fill(Region::Slaves, static_cast<std::size_t>(slot) * kStateRegisterBytes, kStateRegisterBytes, 0))
        return error;
    return WriteAt(kBoardAt + kSlotsAt + 2 * static_cast<std::size_t>(slot), address, 2);
}

std::optional<std::string> ModuleState::PowerCycle() {
    return Make(Change{kChangePowerCycle, 0, Offset(Region::Eeprom)});
}

// In the default flush mode, a whole copy of the state goes beside it too
// ("module.saved"), which a state torn by a power loss is set back to.
std::optional<std::string> ModuleState::Flush() {
    if (!m_kept || !m_changed || m_readOnly || !m_broken.empty()) return std::nullopt;
    std::string error;
    // The file lock first (the copy's temporary), then the change lock.
    const bool locking = m_hasLock && !m_locked;
    if (locking && !m_lock.Lock(kStateLockWait, error, false, kFileWork)) return "cannot lock " + m_path + ": " + error;
    if (locking && !TakeChangeLock(error)) {
        m_lock.Unlock(kFileWork);
        return "cannot lock " + m_path + ": " + error;
    }
    std::optional<std::string> failure = Complete();
    if (!failure) failure = FlushRange(0, m_size);
    if (!failure && !m_syncEachCall && WriteWhole(m_path + ".saved", m_bytes, State()))
        failure = "cannot save the copy " + m_path + ".saved of " + Named();
    if (locking) {
        LetGo();
        m_lock.Unlock(kFileWork);
    }
    if (!failure) m_changed = false;
    return failure;
}

}  // namespace sim
