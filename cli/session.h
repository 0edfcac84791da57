// One library session: initialize, select each device in turn, run the
// command or the script, and uninitialize last whatever happened.
#pragma once

#include "cli/command_line.h"
#include "cli/io.h"

namespace vnxcam {

int RunSession(const Invocation& invocation, Io& io);

}  // namespace vnxcam
