// The system's words for why a call failed, in UTF-8: one implementation
// per system (error_posix.cpp, error_windows.cpp).
#pragma once

#include <string>

namespace os {

// The system's words for an error number, without the closing full stop.
std::string ErrorText(unsigned long code);
// The system's words for why the call that just failed failed (errno, or
// the thread's last error on Windows).
std::string LastErrorText();

}  // namespace os
