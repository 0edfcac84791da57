// vnxcam serve: one library session kept open across JSON requests, one
// a line on standard input, each answered on one line of standard output.
// A stop request, read while a command runs, interrupts it as Ctrl+C would.
#pragma once

#include "cli/output/io.h"
#include "cli/parsing/command_line.h"

namespace vnxcam {

int RunServe(const Invocation& invocation, Io& io);

}  // namespace vnxcam
