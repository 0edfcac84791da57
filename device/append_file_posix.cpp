#include "device/append_file.h"

namespace vnx {

// O_APPEND: the system puts every write at the end.
std::FILE* OpenForAppending(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

}  // namespace vnx
