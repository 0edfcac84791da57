/*
 * Both texts come straight from strerror, for a given number or for errno.
 */
#include <cerrno>
#include <cstring>

#include "os/error.h"

namespace os {

std::string ErrorText(unsigned long code) { return std::strerror(static_cast<int>(code)); }

std::string LastErrorText() { return std::strerror(errno); }

}  // namespace os
