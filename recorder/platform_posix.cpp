/*
 * POSIX versions of the recorder's system calls, for native builds. Paths come from dladdr and
 * /proc/self/exe, file identity from stat, and the lock wraps a heap std::mutex behind the untyped
 * handle. The message box is a no-op.
 */
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include "recorder/platform.h"

namespace rec::platform {
namespace {

// With no '/', npos + 1 wraps to 0, and the folder is "".
std::string FolderOf(const std::string& file) { return file.substr(0, file.find_last_of('/') + 1); }

}  // namespace

std::string OwnFile() {
    Dl_info info{};
    // Finds the shared object that holds this function's own address. The path is resolved with
    // realpath where possible; otherwise it is kept as dladdr gave it.
    if (dladdr(reinterpret_cast<void*>(&OwnFile), &info) == 0 || info.dli_fname == nullptr) return "";
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
}

std::string OwnFolder() { return FolderOf(OwnFile()); }

std::string ProgramFolder() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? FolderOf(std::string(path, static_cast<std::size_t>(length))) : "";
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

bool SameFile(const std::string& first, const std::string& second) {
    struct stat one {
    }, other{};
    // The files are the same when device and inode match, however the paths are spelled.
    return stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

void TellWithoutConsole(const std::string&) {}

Lock::Lock() : m_system(new std::mutex) {}
Lock::~Lock() { delete static_cast<std::mutex*>(m_system); }
void Lock::Acquire() { static_cast<std::mutex*>(m_system)->lock(); }
void Lock::Release() { static_cast<std::mutex*>(m_system)->unlock(); }

}  // namespace rec::platform
