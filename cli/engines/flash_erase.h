// The flash erased: a checked backup first unless left out, then the
// protection off, the erase, and the protection on again whatever happened.
#pragma once

#include <string>

#include "cli/engines/flash_request.h"

namespace vnxcam {

struct CommandEnv;
struct Outcome;

Outcome Run(const FlashErase& erase, const std::string& command, CommandEnv& env);

}  // namespace vnxcam
