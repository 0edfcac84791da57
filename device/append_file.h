// A file opened for appending: every write goes to its end, whole, also
// while other programs append to it (append_file_posix.cpp,
// append_file_windows.cpp).
#pragma once

#include <cstdio>
#include <string>

namespace vnx {

// The file at path, made when missing; null when it cannot be opened.
std::FILE* OpenForAppending(const std::string& path);

// Writes text at the end of a file of OpenForAppending and flushes it: true
// when all of it was written (else errno says why, where the system said).
bool AppendWhole(std::FILE* file, const std::string& text);

}  // namespace vnx
