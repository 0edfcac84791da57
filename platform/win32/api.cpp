// The free-standing window, icon and COM calls, on the Windows API.
#include "platform/win32/windows_api.h"

#include "platform/backend.h"

void platform::backend::Note(std::string_view) {}

void platform::backend::WakeModalLoop(HWND dialog) {
    if (dialog != nullptr) ::PostMessageW(dialog, WM_NULL, 0, 0);
}

namespace platform {

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    ::INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof(controls);
    controls.dwICC = init->dwICC;
    return ::InitCommonControlsEx(&controls);
}

HRESULT CoInitializeEx(void* reserved, std::uint32_t coInit) { return ::CoInitializeEx(reserved, coInit); }

int GetSystemMetrics(int index) { return ::GetSystemMetrics(index); }

HICON LoadIcon(HINSTANCE module, int resourceId) { return ::LoadIconW(module, MAKEINTRESOURCEW(resourceId)); }

}  // namespace platform

BOOL CString::LoadString(UINT id) {
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW gives a pointer to the resource's
    // own text and its length, without copying it.
    const int length = ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    *this = length > 0 ? CString(win32::Narrow(text, static_cast<std::size_t>(length))) : CString();
    return length > 0;
}
