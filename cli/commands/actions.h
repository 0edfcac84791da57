// Running one checked command against the library, within a session that
// has initialized it: the run of the command's group (commands/info.h,
// registers.h, i2c.h, flash.h, scripts.h), or of the flash engine for whole
// images (engines/flash_writer.h and its neighbours).
#pragma once

#include <cstdint>
#include <string>

#include "cli/commands/command.h"
#include "cli/output/command_env.h"
#include "cli/output/outcome.h"

namespace vnxcam {

Outcome Execute(const Command& command, CommandEnv& env);

// A release number as info prints it: "01.00".
std::string ReleaseText(std::uint16_t release);

}  // namespace vnxcam
