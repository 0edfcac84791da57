// What is at a path, and paths themselves, with UTF-8 text: one
// implementation per system (paths_posix.cpp, paths_windows.cpp).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace os {

enum class FileKind { Missing, Regular, Folder, Other };
// What path names once links are followed.
FileKind KindOf(const std::string& path);
// Whether anything is at path.
bool FileExists(const std::string& path);
// Whether a file (no folder) is at path.
bool FileIsThere(const std::string& path);
// Whether both paths lead to one existing file, whatever the spelling.
bool SameFile(const std::string& first, const std::string& second);
// path made absolute against the current folder (unchanged when it is).
std::string AbsolutePath(const std::string& path);
// path's folder, with no separator at its end ("." for none).
std::string FolderOf(const std::string& path);
// path's folder ("." for none; a root keeps its separator) and the name in
// it.
std::pair<std::string, std::string> SplitFolder(const std::string& path);
// The names in a folder; none when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);
// A whole file's bytes; none when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// The system's folder for temporary files, without a separator at its end.
std::string TemporaryFolder();

}  // namespace os
