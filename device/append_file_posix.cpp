#include "device/append_file.h"

namespace vnx {

// O_APPEND: the system puts every write at the end.
std::FILE* OpenForAppending(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

// A line fits the stream's buffer, so the flush writes it in one call,
// which O_APPEND puts at the end in one step.
bool AppendWhole(std::FILE* file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

}  // namespace vnx
