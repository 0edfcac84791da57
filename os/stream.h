// Files as the C library's streams, by UTF-8 name: one implementation per
// system (stream_posix.cpp, stream_windows.cpp).
#pragma once

#include <cstdio>
#include <string>

namespace os {

// The file at path, opened as std::fopen's mode says ("rb", "wb"); null,
// and the reason left for LastErrorText, when it cannot be.
std::FILE* OpenFile(const std::string& path, const char* mode);
// Creates path for writing, failing when it exists. It gets the permission
// bits of like when that exists, else the system's default for a new file.
std::FILE* CreateNewFile(const std::string& path, const std::string& like);
// Flushes the stream and the system's buffers of its file to the disk.
bool FlushToDisk(std::FILE* file);
// The file at path for appending, made when missing: every write goes to
// its end, whole, also while other programs append to it. Null when it
// cannot be opened.
std::FILE* OpenForAppending(const std::string& path);
// Writes text at the end of a file of OpenForAppending and flushes it: true
// when all of it was written (else errno says why, where the system said).
bool AppendWhole(std::FILE* file, const std::string& text);

}  // namespace os
