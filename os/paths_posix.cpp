/*
 * Answers questions about paths with stat, opendir and stdio for the POSIX build. Paths reach the
 * system as given, with / as the only separator; nothing here normalizes . or .., and links are
 * resolved only where stat follows them.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "os/environment.h"
#include "os/paths.h"

namespace os {

FileKind KindOf(const std::string& path) {
    struct stat status;
    // stat follows links, and any failure, including refused access, reads as Missing.
    if (stat(path.c_str(), &status) != 0) return FileKind::Missing;
    if (S_ISREG(status.st_mode)) return FileKind::Regular;
    return S_ISDIR(status.st_mode) ? FileKind::Folder : FileKind::Other;
}

bool FileExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

bool SameFile(const std::string& first, const std::string& second) {
    struct stat one {
    }, other{};
    // Two paths are one file when both stat and they share device and inode numbers.
    return stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

std::string AbsolutePath(const std::string& path) {
    // getcwd failing returns the path unchanged; a joined path such as cwd/../x is not simplified.
    if (!path.empty() && path.front() == '/') return path;
    char folder[4096];
    if (getcwd(folder, sizeof folder) == nullptr) return path;
    return std::string(folder) + "/" + path;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // For example, "a/b/c" gives "a/b", "/a" gives "/", and "a" gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool FileIsThere(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    // Reads 64 KiB at a time until fread returns nothing; ferror then separates a read error from
    // the end of the file.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

std::pair<std::string, std::string> SplitFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return names;
    while (const dirent* entry = readdir(directory)) names.emplace_back(entry->d_name);
    closedir(directory);
    return names;
}

std::string TemporaryFolder() {
    std::string path = EnvironmentVariable("TMPDIR").value_or("/tmp");
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace os
