// A file opened for appending: every write goes to its end, also while
// another program appends to it (append_file_posix.cpp,
// append_file_windows.cpp).
#pragma once

#include <cstdio>
#include <string>

namespace vnx {

// The file at path, made when missing; null when it cannot be opened.
std::FILE* OpenForAppending(const std::string& path);

}  // namespace vnx
