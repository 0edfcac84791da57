// What differs between Windows and POSIX for vnxcam: the command line, the
// standard streams, files by UTF-8 name, and Ctrl+C. One implementation per
// system (system_windows.cpp, system_posix.cpp), chosen by the build.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vnxcam::sys {

// The arguments after the program's name, as UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);

// Standard input and output carry bytes unchanged (CR LF stays CR LF).
void UseBinaryStandardStreams();

bool StandardInputIsConsole();
bool StandardErrorIsConsole();

// From now on Ctrl+C only sets a flag, read with InterruptRequested.
void CatchInterrupt();
bool InterruptRequested();

// Files named in UTF-8.
std::FILE* OpenFile(const std::string& path, const char* mode);
bool FileExists(const std::string& path);
// Creates path for writing, failing when it exists.
std::FILE* CreateNewFile(const std::string& path);
bool RemoveFile(const std::string& path);
// Renames from over to, replacing a file that is there.
bool RenameOver(const std::string& from, const std::string& to);
// Flushes the stream and the system's buffers of its file to the disk.
bool FlushToDisk(std::FILE* file);

}  // namespace vnxcam::sys
