// GetEnvironmentVariableW: the C library's getenv gives the ANSI code
// page's bytes, in which a path of other characters is lost.
#include <windows.h>

#include "os/environment.h"
#include "os/wide.h"

namespace os {

std::optional<std::string> EnvironmentVariable(const std::string& name) {
    const std::wstring wide = Wide(name);
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (length <= 1) return std::nullopt;
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(wide.c_str(), value.data(), length);
    if (written == 0 || written >= length) return std::nullopt;
    value.resize(written);
    return Utf8(value.c_str());
}

std::string DefaultStateFolder(const std::string& program) {
    const auto local = EnvironmentVariable("LOCALAPPDATA");
    return local ? *local + "\\" + program : std::string();
}

}  // namespace os
