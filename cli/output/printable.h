// Text from outside the program (file names, file contents, arguments) made
// safe to show on a terminal: control bytes, and bytes that are not valid
// UTF-8, become \xHH. Printable text comes back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace vnxcam {

std::string Printable(std::string_view text);

}  // namespace vnxcam
