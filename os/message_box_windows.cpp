#include <windows.h>

#include "os/message_box.h"
#include "os/wide.h"

namespace os {

// user32 is loaded only for the box, from the system's folder, so that the
// recorder imports nothing but the system's kernel.
void TellWithoutConsole(const std::string& text) {
    if (GetConsoleWindow() != nullptr) return;
    HMODULE user = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (user == nullptr) return;
    using Box = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    const auto box = reinterpret_cast<Box>(reinterpret_cast<void (*)()>(GetProcAddress(user, "MessageBoxW")));
    if (box != nullptr) box(nullptr, Wide(text).c_str(), L"VnxCamLib recorder", MB_OK | MB_ICONERROR);
    FreeLibrary(user);
}

}  // namespace os
