/*
 * Writes a file through a numbered temporary beside its target. Create refuses folders and other
 * non-regular paths, clears temporaries left by a killed run, and opens a fresh one. Write
 * appends, Close flushes and closes, and Commit renames the temporary onto the target and then
 * flushes the folder. Until Commit's rename succeeds, the destructor deletes the temporary, so an
 * abandoned or failed write leaves no partial file under the target's name.
 */
#include "cli/files/new_file.h"

#include <algorithm>
#include <random>

#include "os/error.h"
#include "os/file.h"
#include "os/paths.h"
#include "os/stream.h"

namespace vnxcam {
namespace {

const std::string kTemporaryMark = ".vnxcam-";
const std::string kTemporaryEnd = ".tmp";

bool IsTemporaryOf(const std::string& entry, const std::string& name) {
    const std::string start = name + kTemporaryMark;
    // Example: for name "out.bin", "out.bin.vnxcam-42.tmp" matches, while "out.bin.vnxcam-.tmp"
    // fails the size check, which demands at least one digit between the mark and the end.
    if (entry.size() <= start.size() + kTemporaryEnd.size() || entry.rfind(start, 0) != 0) return false;
    if (entry.compare(entry.size() - kTemporaryEnd.size(), kTemporaryEnd.size(), kTemporaryEnd) != 0) return false;
    const auto first = entry.begin() + static_cast<long>(start.size());
    const auto last = entry.end() - static_cast<long>(kTemporaryEnd.size());
    return std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; });
}

// The temporaries of target that a killed run left behind.
void RemoveLeftTemporaries(const std::string& target) {
    const auto [folder, name] = os::SplitFolder(target);
    // target without its last name is the folder part as target spells it, so prefix plus an entry
    // is a path to that entry.
    const std::string prefix = target.substr(0, target.size() - name.size());
    for (const std::string& entry : os::FolderNames(folder))
        if (IsTemporaryOf(entry, name)) os::RemoveFile(prefix + entry);
}

}  // namespace

std::optional<std::string> RefusedOutput(const std::string& path) {
    switch (os::KindOf(path)) {
        case os::FileKind::Folder: return path + " is a folder";
        case os::FileKind::Other: return path + " is not a regular file";
        default: return std::nullopt;
    }
}

std::unique_ptr<NewFile> NewFile::Create(const std::string& path, std::string& problem) {
    if (const auto refused = RefusedOutput(path)) {
        problem = *refused;
        return nullptr;
    }
    const std::string target = os::FinalPath(path);
    RemoveLeftTemporaries(target);
    std::random_device random;
    // Up to 16 random numbers below 1000000 are tried; a name already present is skipped, but a
    // failed creation stops the tries and reports the system error.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temporary = target + kTemporaryMark + std::to_string(random() % 1000000) + kTemporaryEnd;
        if (os::FileExists(temporary)) continue;
        std::FILE* file = os::CreateNewFile(temporary, target);
        if (file == nullptr) break;
        return std::unique_ptr<NewFile>(new NewFile(path, target, temporary, file));
    }
    problem = "cannot create " + path + ": " + os::LastErrorText();
    return nullptr;
}

NewFile::NewFile(std::string path, std::string target, std::string temporary, std::FILE* file)
    : m_path(std::move(path)), m_target(std::move(target)), m_temporary(std::move(temporary)), m_file(file) {}

NewFile::~NewFile() {
    if (m_file != nullptr) std::fclose(m_file);
    if (!m_committed) os::RemoveFile(m_temporary);
}

bool NewFile::Write(const std::uint8_t* bytes, std::size_t count, std::string& problem) {
    if (std::fwrite(bytes, 1, count, m_file) == count) return true;
    problem = "cannot write " + m_path + ": " + os::LastErrorText();
    return false;
}

bool NewFile::Close(std::string& problem) {
    // A second Close, or the one Commit makes after an explicit Close, does nothing and succeeds.
    if (m_file == nullptr) return true;
    const bool flushed = os::FlushToDisk(m_file);
    if (!flushed) problem = "cannot write " + m_path + ": " + os::LastErrorText();
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    // problem keeps the first failure: a close error is reported only when the flush went through.
    if (flushed && !closed) problem = "cannot write " + m_path + ": " + os::LastErrorText();
    return flushed && closed;
}

bool NewFile::ReadsBackAs(const std::vector<std::uint8_t>& bytes) const {
    std::FILE* back = os::OpenFile(m_temporary, "rb");
    if (back == nullptr) return false;
    // One byte more than expected is asked for, so a longer file shows up: with 4 expected bytes,
    // a 5-byte temporary gives got 5 and fails.
    std::vector<std::uint8_t> read(bytes.size() + 1);
    const std::size_t got = std::fread(read.data(), 1, read.size(), back);
    std::fclose(back);
    return got == bytes.size() && std::equal(bytes.begin(), bytes.end(), read.begin());
}

bool NewFile::Commit(Existing existing, std::string& problem) {
    if (!Close(problem)) return false;
    std::string reason;
    const bool renamed = existing == Existing::Replace ? os::RenameOver(m_temporary, m_target, reason)
                                                       : os::RenameNoReplace(m_temporary, m_target, reason);
    if (!renamed) {
        problem = existing == Existing::Keep && os::FileExists(m_target)
                      ? m_path + " appeared meanwhile and was left as it is"
                      : "cannot write " + m_path + ": " + reason;
        return false;
    }
    // Set right after the rename so the destructor no longer removes the temporary's name; a
    // folder flush failure still returns false, with the file already in place.
    m_committed = true;
    if (os::FlushFolderOf(m_target, reason)) return true;
    problem = "cannot flush the folder of " + m_path + " to the disk: " + reason;
    return false;
}

}  // namespace vnxcam
