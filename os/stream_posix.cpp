#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/stream.h"

namespace os {

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::FILE* CreateNewFile(const std::string& path, const std::string& like) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    struct stat status;
    if (stat(like.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        fchmod(descriptor, status.st_mode & 07777) != 0) {
        const int error = errno;
        close(descriptor);
        unlink(path.c_str());
        errno = error;
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) close(descriptor);
    return file;
}

bool FlushToDisk(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

// O_APPEND: the system puts every write at the end.
std::FILE* OpenForAppending(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

// A line fits the stream's buffer, so the flush writes it in one call,
// which O_APPEND puts at the end in one step.
bool AppendWhole(std::FILE* file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

}  // namespace os
