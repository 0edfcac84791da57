// The flash read into a file or standard output: whole, a range of it, or
// the regions of a layout, each into the image or a file of its own.
#pragma once

#include <string>

#include "cli/engines/flash_request.h"

namespace vnxcam {

struct CommandEnv;
struct Outcome;

Outcome Run(const FlashRead& read, const std::string& command, CommandEnv& env);

}  // namespace vnxcam
