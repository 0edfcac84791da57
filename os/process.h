// The running program's facts, with UTF-8 text: one implementation per
// system (process_windows.cpp, process_posix.cpp).
#pragma once

#include <optional>
#include <string>

namespace os {

// The full path of the running program's file.
std::string ProgramFile();
// path made absolute against the current folder (unchanged when it is).
std::string AbsolutePath(const std::string& path);
// path's folder, with no separator at its end.
std::string FolderOf(const std::string& path);
// Whether a file is at path.
bool FileIsThere(const std::string& path);
// A whole file's bytes; none when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// This process's id.
unsigned long ProcessId();
// The system's folder for temporary files, without a separator at its end.
std::string TemporaryFolder();

}  // namespace os
