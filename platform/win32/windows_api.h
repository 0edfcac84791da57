// The Windows headers for the win32 backend. The platform's own headers come
// first: their constants are declared before the Windows macros of the same
// names exist. The text-call macros that would rename CWnd's members are
// removed; the backend calls the W functions by name.
#pragma once

#include "platform/platform.h"
#include "platform/unicode.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#undef MessageBox
#undef LoadIcon
#undef LoadString
#undef GetDlgItemText
#undef SetDlgItemText
#undef SendMessage
#undef AppendMenu
#undef DrawIcon
#undef DefWindowProc

namespace win32 {

inline std::wstring Wide(const char* utf8) {
    const std::u16string text = platform::Utf8ToUtf16(utf8 != nullptr ? utf8 : "");
    return std::wstring(text.begin(), text.end());
}

inline std::string Narrow(const wchar_t* text, std::size_t length) {
    return platform::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

}  // namespace win32
