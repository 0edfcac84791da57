// UTF-8 and the system's wide text, for the Windows backends: the program's
// text is UTF-8 and the W functions take UTF-16.
#pragma once

#include <string>

namespace os {

std::wstring Wide(const std::string& text);
std::string Utf8(const wchar_t* text);

}  // namespace os
