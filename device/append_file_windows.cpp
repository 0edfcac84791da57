#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "device/append_file.h"

namespace vnx {

// A handle with append access only: the system puts every write at the
// end. The C library's own append mode would move to the end before each
// write instead, a call more each time, and not one step with the write.
std::FILE* OpenForAppending(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) _close(descriptor);
    return file;
}

}  // namespace vnx
