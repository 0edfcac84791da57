// A file that appears whole or not at all: written through a temporary
// beside the file its name leads to (a name that is a link is written
// through; the link stays), flushed to the disk, renamed at the end, and the
// folder flushed after the rename. The temporary is NAME.vnxcam-DIGITS.tmp;
// one left by a killed run is removed by the next NewFile of the same NAME.
// A NewFile dropped before Commit removes its temporary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vnxcam {

class NewFile {
public:
    // What Commit does with a file that holds the name by then.
    enum class Existing { Replace, Keep };

    // Creates the temporary; nothing, and problem says why, when path names
    // something other than a regular file or the temporary cannot be made.
    static std::unique_ptr<NewFile> Create(const std::string& path, std::string& problem);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool Write(const std::uint8_t* bytes, std::size_t count, std::string& problem);
    // Flushes the data to the disk and closes the temporary.
    bool Close(std::string& problem);
    // After Close: whether the temporary holds exactly bytes.
    bool ReadsBackAs(const std::vector<std::uint8_t>& bytes) const;
    // Closes if need be, renames and flushes the folder; on a failure before
    // the rename the temporary is gone.
    bool Commit(Existing existing, std::string& problem);

    const std::string& Temporary() const { return m_temporary; }

private:
    NewFile(std::string path, std::string target, std::string temporary, std::FILE* file);
    std::string m_path;    // as named, for messages
    std::string m_target;  // with its links followed
    std::string m_temporary;
    std::FILE* m_file;
    bool m_committed = false;
};

// Why path cannot be an output, or nothing when it can: "PATH is a folder".
std::optional<std::string> RefusedOutput(const std::string& path);

}  // namespace vnxcam
