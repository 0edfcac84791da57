/*
 * Converts UTF-8 to UTF-16 and back with two calls each: the first measures, and the second writes
 * into a string of that size.
 */
#include <windows.h>

#include "os/wide.h"

namespace os {

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8(const wchar_t* text) {
    // Passing -1 counts the terminator: "ab" gives 3, the buffer takes "ab" and its null, and
    // pop_back drops the null. A result of 0 (failure) or 1 (empty text) gives an empty string.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}

}  // namespace os
