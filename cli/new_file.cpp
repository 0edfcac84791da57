/*
 * Writes a file through a temporary beside it and renames it over the target on Commit; dropping
 * the NewFile without a successful Commit closes and removes the temporary.
 */
#include "cli/new_file.h"

#include <random>

#include "cli/system.h"

namespace vnxcam {

std::unique_ptr<NewFile> NewFile::Create(const std::string& path) {
    std::random_device random;
    // Up to 16 names are tried; a name already on disk is skipped, but a failed creation ends the
    // search at once with nothing.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // For example, path "cam.bin" may give "cam.bin.vnxcam-48213.tmp"; the number is always
        // below 1000000.
        const std::string temporary = path + ".vnxcam-" + std::to_string(random() % 1000000) + ".tmp";
        if (sys::FileExists(temporary)) continue;
        std::FILE* file = sys::CreateNewFile(temporary);
        if (file == nullptr) return nullptr;
        return std::unique_ptr<NewFile>(new NewFile(path, temporary, file));
    }
    return nullptr;
}

NewFile::NewFile(std::string path, std::string temporary, std::FILE* file)
    : m_path(std::move(path)), m_temporary(std::move(temporary)), m_file(file) {}

NewFile::~NewFile() {
    if (m_file != nullptr) std::fclose(m_file);
    if (!m_committed) sys::RemoveFile(m_temporary);
}

bool NewFile::Write(const std::uint8_t* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, m_file) == count;
}

bool NewFile::Commit() {
    const bool flushed = sys::FlushToDisk(m_file);
    const bool closed = std::fclose(m_file) == 0;
    // Cleared before any check, so the destructor never closes the stream a second time, whichever
    // step fails.
    m_file = nullptr;
    if (!flushed || !closed || !sys::RenameOver(m_temporary, m_path)) return false;
    m_committed = true;
    return true;
}

}  // namespace vnxcam
