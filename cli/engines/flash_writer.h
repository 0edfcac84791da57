// A flash image written: the flash backed up, the image merged over it,
// the plan's calls made (protection off, erase where needed, the blocks, the
// reads that verify them), the protection on again whatever happened; or,
// for a dry run, the plan's calls printed and counted.
#pragma once

#include <string>

#include "cli/engines/flash_request.h"

namespace vnxcam {

struct CommandEnv;
struct Outcome;

Outcome Run(const FlashWrite& write, const std::string& command, CommandEnv& env);

}  // namespace vnxcam
