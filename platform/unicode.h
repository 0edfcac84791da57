// Conversions between the program's UTF-8 and the UTF-16 of the window API
// and the resources. Invalid UTF-8 or a lone surrogate becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace platform
