// The flash compared with an image, whole or by the regions of a layout:
// the first difference and how many bytes differ.
#pragma once

#include <string>

#include "cli/engines/flash_request.h"

namespace vnxcam {

struct CommandEnv;
struct Outcome;

Outcome Run(const FlashVerify& verify, const std::string& command, CommandEnv& env);

}  // namespace vnxcam
