// A number in a printf form of hexadecimal digits ("0x%X", "%04X"), as
// vnxcam's messages and dump lines show addresses and bytes.
#pragma once

#include <string>

namespace vnxcam {

std::string Hex(const char* format, unsigned value);

}  // namespace vnxcam
