// The flash image file of one device (VNXSIM_FLASH, or FILE.N for device N).
//
// Every operation runs under an exclusive lock on "<image>.lock" beside the
// image, so that several programs can share it. A change is written in
// place behind an undo journal, "<image>.journal": the journal first takes
// the bytes about to be overwritten and the bytes that replace them, under a
// checksum, and is flushed to disk; then the image is written and flushed,
// the change counter in the lock file is counted up, and the journal is
// emptied and flushed, which commits the change; only then is the lock
// released. Whoever takes the lock next and finds a whole journal of the
// same image, whose range holds only old or new bytes, puts the old bytes
// back, so a kill or a power loss at any moment leaves the old image or the
// new one, whole, and a change costs file work in proportion to the bytes it
// changes. An image that does not exist yet is made whole in
// "<image>.tmp-<pid>-<n>", renamed into place, and its folder flushed; so is
// the folder of a journal made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/file.h"

namespace sim {

// A NOR write: each byte of bytes becomes itself AND the byte it replaces.
void ClearOnly(const std::vector<std::uint8_t>& flash, std::uint32_t offset, std::vector<std::uint8_t>& bytes);
// Stores bytes into flash at offset; clearOnly (NOR flash) only clears
// bits, and leaves in bytes what was stored.
void StoreBytes(std::vector<std::uint8_t>& flash, std::uint32_t offset, std::vector<std::uint8_t>& bytes,
                bool clearOnly);

class FlashImage {
public:
    // path may name a symbolic link; its final target is the image.
    FlashImage(const std::string& path, std::size_t capacity);

    const std::string& Path() const { return m_path; }

    // Brings flash up to date with the file, when another program (or a
    // kill) changed it since this one last saw it. A missing file is an
    // erased flash; a file this program may only read is read. Returns why
    // it could not (flash then stays as it was).
    std::optional<std::string> Refresh(std::vector<std::uint8_t>& flash);

    // Brings flash up to date, then stores bytes at offset in the file and
    // in flash (clearOnly: each byte becomes the old one AND the new one). On
    // failure the file and flash keep what they held, and the text says why.
    std::optional<std::string> Store(std::vector<std::uint8_t>& flash, std::uint32_t offset,
                                     std::vector<std::uint8_t> bytes, bool clearOnly);

private:
    std::string m_path;
    std::size_t m_capacity;
    os::File m_lock;
    std::optional<os::Stamp> m_seen;
    std::uint64_t m_seenSequence = 0;
    unsigned m_temporaries = 0;
    bool m_readOnly = false;  // the lock file (or its folder) may only be read
    bool m_unlocked = false;  // and there is no lock file
    std::string m_readOnlyWhy;

    bool FolderExists() const;

    std::optional<std::string> Lock();
    std::optional<std::string> Synchronize(std::vector<std::uint8_t>& flash);
    std::optional<std::string> RollBack(bool& rolledBack);
    std::optional<std::string> Reload(std::vector<std::uint8_t>& flash, const os::Stamp& stamp);
    std::optional<std::string> WriteInPlace(const std::vector<std::uint8_t>& flash, std::uint32_t offset,
                                            const std::vector<std::uint8_t>& bytes);
    std::optional<std::string> Create(const std::vector<std::uint8_t>& content);
    void RemoveStaleTemporaries() const;
    std::uint64_t ReadSequence();
    void NoteChange();
};

}  // namespace sim
