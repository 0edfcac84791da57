#include "simulator/flash_image.h"

#include <algorithm>
#include <cstring>

#include "os/paths.h"
#include "os/process.h"
#include "simulator/control.h"

namespace sim {
namespace {

constexpr auto kLockWait = std::chrono::seconds(5);
constexpr char kJournalMagic[8] = {'V', 'N', 'X', 'U', 'N', 'D', 'O', '2'};
// magic, offset and length (32 bits each, little-endian), the identity of
// the image file the bytes belong to, checksum (64 bits each); then the
// bytes the change replaces and the bytes it writes.
constexpr std::size_t kJournalHeader = 8 + 4 + 4 + 8 + 8;
constexpr std::size_t kChecksumAt = 24;
constexpr std::size_t kLargestJournal = kJournalHeader + 2 * kLargestFlashBytes;

void PutLittle(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLittle(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

// FNV-1a over everything of a journal record but its magic and checksum.
std::uint64_t Checksum(const std::vector<std::uint8_t>& record) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    auto add = [&hash](const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3u;
    };
    add(record.data() + 8, kChecksumAt - 8);
    add(record.data() + kJournalHeader, record.size() - kJournalHeader);
    return hash;
}

std::vector<std::uint8_t> JournalRecord(std::uint32_t offset, const std::uint8_t* oldBytes,
                                        const std::vector<std::uint8_t>& newBytes, std::uint64_t imageId) {
    const std::size_t length = newBytes.size();
    std::vector<std::uint8_t> record(kJournalHeader + 2 * length);
    std::memcpy(record.data(), kJournalMagic, sizeof kJournalMagic);
    PutLittle(record.data() + 8, offset, 4);
    PutLittle(record.data() + 12, length, 4);
    PutLittle(record.data() + 16, imageId, 8);
    std::copy(oldBytes, oldBytes + length, record.begin() + kJournalHeader);
    std::copy(newBytes.begin(), newBytes.end(), record.begin() + static_cast<std::ptrdiff_t>(kJournalHeader + length));
    PutLittle(record.data() + kChecksumAt, Checksum(record), 8);
    return record;
}

// A journal record read back, when it is whole.
struct Undo {
    std::uint64_t offset;
    std::size_t length;
    std::uint64_t imageId;
    const std::uint8_t* oldBytes;
    const std::uint8_t* newBytes;
};

std::optional<Undo> ParseRecord(const std::vector<std::uint8_t>& record) {
    if (record.size() < kJournalHeader || std::memcmp(record.data(), kJournalMagic, sizeof kJournalMagic) != 0)
        return std::nullopt;
    const auto length = static_cast<std::size_t>(GetLittle(record.data() + 12, 4));
    if (record.size() != kJournalHeader + 2 * length || GetLittle(record.data() + kChecksumAt, 8) != Checksum(record))
        return std::nullopt;
    const std::uint8_t* bytes = record.data() + kJournalHeader;
    return Undo{GetLittle(record.data() + 8, 4), length, GetLittle(record.data() + 16, 8), bytes, bytes + length};
}

// Whether each byte of current is the one the change replaced or the one it
// wrote: the image holds the change, whole or in part, and nothing else.
bool HoldsTheChange(const std::vector<std::uint8_t>& current, const Undo& undo) {
    for (std::size_t i = 0; i < undo.length; ++i)
        if (current[i] != undo.oldBytes[i] && current[i] != undo.newBytes[i]) return false;
    return true;
}

bool Empty(os::File& journal, std::string& error) { return journal.Truncate(0, error) && journal.Flush(error); }

// Puts the old bytes of a change cut short back into the image at path.
std::optional<std::string> PutBack(const std::string& path, const Undo& undo, std::uint64_t imageSize,
                                   const std::string& journalPath) {
    const std::string kept = "; " + journalPath + " is kept";
    if (undo.offset + undo.length > imageSize)
        return path + " is too short for the change cut short that " + journalPath + " undoes" + kept;
    os::File image;
    std::string error;
    std::vector<std::uint8_t> current(undo.length);
    if (image.OpenExisting(path, error) != os::Opened::Yes ||
        !image.ReadAt(undo.offset, current.data(), current.size(), error))
        return "cannot restore " + path + " from " + journalPath + ": " + error + kept;
    if (std::equal(current.begin(), current.end(), undo.oldBytes)) return std::nullopt;
    if (!HoldsTheChange(current, undo))
        return path + " holds other bytes than the change cut short that " + journalPath +
               " undoes (was the image copied over?)" + kept;
    if (!image.WriteAt(undo.offset, undo.oldBytes, undo.length, error) || !image.Flush(error))
        return "cannot restore " + path + " from " + journalPath + ": " + error + kept;
    return std::nullopt;
}

// The journal, made if missing; a journal made is flushed into its folder.
bool OpenJournal(os::File& journal, const std::string& path, std::string& error) {
    const os::Opened opened = journal.OpenExisting(path, error);
    if (opened == os::Opened::Yes) return true;
    return opened == os::Opened::Missing && journal.CreateNew(path, error) && os::FlushFolderOf(path, error);
}

// Releases the lock file's lock when the operation ends.
struct Locked {
    os::File& file;
    ~Locked() {
        if (file.IsOpen()) file.Unlock();
    }
};

}  // namespace

FlashImage::FlashImage(const std::string& path, std::size_t capacity)
    : m_path(os::FinalPath(path)), m_capacity(capacity) {}

// The lock is only worth something on the lock file at the path, which a
// program started later opens too: one deleted or put aside since it was
// opened, or one inherited from a parent process, is opened anew.
//
// In a folder this program may only read, the lock file is opened for
// reading and the lock shared with the other readers (a writer's keeps
// them out); without a lock file there, no program ever wrote the image
// through this library, and it is read unlocked.
std::optional<std::string> FlashImage::Lock() {
    const std::string path = m_path + ".lock";
    std::string error;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!m_lock.StillAt(path)) {
            m_readOnly = m_unlocked = false;
            if (!m_lock.OpenLockFile(path, error)) {
                std::string why;
                const os::Opened opened = m_lock.OpenLockFileForReading(path, why);
                if (opened == os::Opened::Failed || (opened == os::Opened::Missing && !FolderExists()))
                    return "cannot make the lock file " + path + ": " + error;
                m_readOnly = true;
                m_readOnlyWhy = "cannot make the lock file " + path + ": " + error;
                m_unlocked = opened == os::Opened::Missing;
                if (m_unlocked) return std::nullopt;
            }
        }
        if (m_unlocked) return std::nullopt;
        if (!m_lock.Lock(kLockWait, error, m_readOnly)) return "cannot lock " + path + ": " + error;
        if (m_lock.StillAt(path)) return std::nullopt;
        m_lock.Unlock();
    }
    return "cannot lock " + path + ": it is deleted or replaced again and again";
}

bool FlashImage::FolderExists() const {
    const std::size_t slash = m_path.find_last_of("/\\");
    std::string error;
    const auto stamp = os::StampOf(slash == std::string::npos ? "." : m_path.substr(0, slash + 1), error);
    return stamp && stamp->exists;
}

std::optional<std::string> FlashImage::Refresh(std::vector<std::uint8_t>& flash) {
    if (auto error = Lock()) return error;
    const Locked locked{m_lock};
    return Synchronize(flash);
}

void ClearOnly(const std::vector<std::uint8_t>& flash, std::uint32_t offset, std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] &= flash[offset + i];
}

void StoreBytes(std::vector<std::uint8_t>& flash, std::uint32_t offset, std::vector<std::uint8_t>& bytes,
                bool clearOnly) {
    if (clearOnly) ClearOnly(flash, offset, bytes);
    std::copy(bytes.begin(), bytes.end(), flash.begin() + offset);
}

std::optional<std::string> FlashImage::Store(std::vector<std::uint8_t>& flash, std::uint32_t offset,
                                             std::vector<std::uint8_t> bytes, bool clearOnly) {
    if (auto error = Lock()) return error;
    const Locked locked{m_lock};
    if (auto error = Synchronize(flash)) return error;
    if (m_readOnly) return m_path + " may only be read here (" + m_readOnlyWhy + ")";
    if (clearOnly) ClearOnly(flash, offset, bytes);
    if (m_seen->exists) {
        if (auto error = WriteInPlace(flash, offset, bytes)) return error;
    } else {
        std::vector<std::uint8_t> content = flash;
        std::copy(bytes.begin(), bytes.end(), content.begin() + offset);
        if (auto error = Create(content)) return error;
    }
    StoreBytes(flash, offset, bytes, false);
    std::string error;
    m_seen = os::StampOf(m_path, error);
    return std::nullopt;
}

std::optional<std::string> FlashImage::Synchronize(std::vector<std::uint8_t>& flash) {
    bool rolledBack = false;
    if (auto error = RollBack(rolledBack)) return error;
    if (rolledBack) m_seen.reset();
    if (!m_seen) RemoveStaleTemporaries();
    std::string error;
    const auto stamp = os::StampOf(m_path, error);
    if (!stamp) return "cannot read " + m_path + ": " + error;
    const std::uint64_t sequence = ReadSequence();
    if (m_seen && *stamp == *m_seen && sequence == m_seenSequence) return std::nullopt;
    if (stamp->exists) {
        if (auto failure = Reload(flash, *stamp)) return failure;
    } else {
        std::fill(flash.begin(), flash.end(), 0xFF);
    }
    m_seen = stamp;
    m_seenSequence = sequence;
    return std::nullopt;
}

// A whole journal means a change was cut short: its old bytes go back into
// the image file they came from. A journal that is not whole never reached
// the image; one of an image deleted or put in another's place since belongs
// to no image. Either is emptied. A journal that cannot be applied to its
// own image stays, and the call fails, so that no program throws away the
// only means to repair the image.
std::optional<std::string> FlashImage::RollBack(bool& rolledBack) {
    const std::string path = m_path + ".journal";
    os::File journal;
    std::string error;
    const os::Opened opened = m_readOnly ? journal.OpenForReading(path, error) : journal.OpenExisting(path, error);
    if (opened == os::Opened::Missing) return std::nullopt;
    if (opened == os::Opened::Failed) return "cannot read " + path + ": " + error;
    const auto size = journal.Size(error);
    if (!size) return "cannot read " + path + ": " + error;
    if (*size == 0) return std::nullopt;
    std::vector<std::uint8_t> record;
    if (*size <= kLargestJournal) {
        record.resize(static_cast<std::size_t>(*size));
        if (!journal.ReadAt(0, record.data(), record.size(), error)) return "cannot read " + path + ": " + error;
    }
    const std::optional<Undo> undo = ParseRecord(record);
    const auto stamp = os::StampOf(m_path, error);
    if (!stamp) return "cannot read " + m_path + ": " + error;
    if (m_readOnly && undo && stamp->exists && stamp->id == undo->imageId)
        return path + " holds a change cut short, which only a program that may write the image can undo";
    if (m_readOnly) return std::nullopt;
    if (undo && stamp->exists && stamp->id == undo->imageId) {
        if (auto failure = PutBack(m_path, *undo, stamp->size, path)) return failure;
        rolledBack = true;
    }
    if (!Empty(journal, error)) return "cannot empty " + path + ": " + error;
    return std::nullopt;
}

std::optional<std::string> FlashImage::Reload(std::vector<std::uint8_t>& flash, const os::Stamp& stamp) {
    if (stamp.size != m_capacity)
        return m_path + " holds " + std::to_string(stamp.size) + " bytes, not a " + std::to_string(m_capacity) +
               "-byte image";
    os::File image;
    std::string error;
    if (image.OpenForReading(m_path, error) != os::Opened::Yes) return "cannot read " + m_path + ": " + error;
    std::vector<std::uint8_t> content(m_capacity);
    if (!image.ReadAt(0, content.data(), content.size(), error)) return "cannot read " + m_path + ": " + error;
    flash = std::move(content);
    return std::nullopt;
}

std::optional<std::string> FlashImage::WriteInPlace(const std::vector<std::uint8_t>& flash, std::uint32_t offset,
                                                    const std::vector<std::uint8_t>& bytes) {
    const std::string journalPath = m_path + ".journal";
    os::File journal, image;
    std::string error;
    if (image.OpenExisting(m_path, error) != os::Opened::Yes) return "cannot save " + m_path + ": " + error;
    const std::vector<std::uint8_t> record = JournalRecord(offset, flash.data() + offset, bytes, m_seen->id);
    if (!OpenJournal(journal, journalPath, error) || !journal.WriteAt(0, record.data(), record.size(), error) ||
        !journal.Flush(error)) {
        std::string ignored;
        if (journal.IsOpen()) Empty(journal, ignored);
        return "cannot save " + m_path + " (its journal " + journalPath + "): " + error;
    }
    if (image.WriteAt(offset, bytes.data(), bytes.size(), error) && image.Flush(error)) {
        NoteChange();
        if (Empty(journal, error)) return std::nullopt;
    }
    // Put the old bytes back now; if even that fails, the journal stays for
    // the next one who takes the lock.
    std::string ignored;
    if (image.WriteAt(offset, flash.data() + offset, bytes.size(), ignored) && image.Flush(ignored))
        Empty(journal, ignored);
    return "cannot save " + m_path + ": " + error;
}

std::optional<std::string> FlashImage::Create(const std::vector<std::uint8_t>& content) {
    RemoveStaleTemporaries();
    const std::string temporary =
        m_path + ".tmp-" + std::to_string(os::ProcessId()) + "-" + std::to_string(m_temporaries++);
    os::File file;
    std::string error;
    const bool written =
        file.CreateNew(temporary, error) && file.WriteAt(0, content.data(), content.size(), error) && file.Flush(error);
    file.Close();
    if (!written || !os::RenameOver(temporary, m_path, error)) {
        os::RemoveFile(temporary);
        return "cannot save " + m_path + ": " + error;
    }
    NoteChange();
    if (!os::FlushFolderOf(m_path, error)) return "cannot save " + m_path + " (its folder): " + error;
    return std::nullopt;
}

// Temporaries named "<image>.tmp-<pid>-<n>" exist only while their writer
// holds the lock; under the lock, any such file was left by a killed writer.
void FlashImage::RemoveStaleTemporaries() const {
    const auto [folder, name] = os::SplitFolder(m_path);
    const std::string prefix = name + ".tmp-";
    const std::string beside = m_path.substr(0, m_path.size() - name.size());
    auto digits = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    for (const std::string& entry : os::FolderNames(folder)) {
        if (entry.rfind(prefix, 0) != 0) continue;
        const std::string rest = entry.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash != std::string::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1)))
            os::RemoveFile(beside + entry);
    }
}

// A count of changes kept in the lock file, so that a change within the
// file system's time resolution is still seen.
std::uint64_t FlashImage::ReadSequence() {
    std::uint8_t bytes[8] = {};
    std::string error;
    const auto size = m_lock.Size(error);
    if (!size || *size < sizeof bytes || !m_lock.ReadAt(0, bytes, sizeof bytes, error)) return 0;
    return GetLittle(bytes, 8);
}

void FlashImage::NoteChange() {
    m_seenSequence = ReadSequence() + 1;
    std::uint8_t bytes[8];
    PutLittle(bytes, m_seenSequence, 8);
    std::string ignored;
    m_lock.WriteAt(0, bytes, sizeof bytes, ignored);
}

}  // namespace sim
