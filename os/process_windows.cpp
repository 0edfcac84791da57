/*
 * ProgramFile asks the system for this executable's own path; ProcessId is GetCurrentProcessId.
 */
#include <windows.h>

#include "os/process.h"
#include "os/wide.h"

namespace os {

std::string ProgramFile() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer means the name was cut short, which gives an empty string.
    path.resize(length < path.size() ? length : 0);
    return Utf8(path.c_str());
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

}  // namespace os
