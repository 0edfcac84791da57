#include "os/message_box.h"

namespace os {

// A program here has its terminal or its log.
void TellWithoutConsole(const std::string&) {}

}  // namespace os
