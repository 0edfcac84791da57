/*
 * ProgramFile reads the /proc/self/exe link, empty when that fails; ProcessId is getpid as
 * unsigned long.
 */
#include <unistd.h>

#include "os/process.h"

namespace os {

std::string ProgramFile() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

}  // namespace os
