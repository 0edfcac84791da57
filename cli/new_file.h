// A file that appears whole or not at all: written through a temporary
// beside it, flushed to the disk, and renamed over its name at the end. A
// NewFile dropped before Commit removes its temporary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vnxcam {

class NewFile {
public:
    // Creates the temporary; nothing when it cannot be created.
    static std::unique_ptr<NewFile> Create(const std::string& path);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool Write(const std::uint8_t* bytes, std::size_t count);
    // Flushes, closes and renames; false (and the temporary gone) on failure.
    bool Commit();

private:
    NewFile(std::string path, std::string temporary, std::FILE* file);
    std::string m_path;
    std::string m_temporary;
    std::FILE* m_file;
    bool m_committed = false;
};

}  // namespace vnxcam
