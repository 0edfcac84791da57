/*
 * Gets the system's message for a code through FormatMessageW, converts it to UTF-8 and frees the
 * buffer the system allocated.
 */
#include <windows.h>

#include "os/error.h"
#include "os/wide.h"

namespace os {

std::string ErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length == 0 ? std::string() : Utf8(text);
    if (text != nullptr) LocalFree(text);
    // Trailing line breaks, blanks and full stops are cut. A message cut to nothing, or no message
    // at all, becomes "error" followed by the code in decimal.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == '.' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

std::string LastErrorText() { return ErrorText(GetLastError()); }

}  // namespace os
