// flash: the camera module's flash memory. size and protect; erase, read,
// write and verify of whole images (their runs are the flash engine's:
// engines/flash_erase.h, flash_reader.h, flash_writer.h, flash_verifier.h);
// dump and poke, the library's flash calls alone (the register read and
// write of registers.h).
#pragma once

#include <string>

#include "cli/commands/command.h"
#include "cli/output/command_env.h"
#include "cli/output/outcome.h"

namespace vnxcam {

class CommandTree;

void AddFlashCommands(CommandTree& tree);

Outcome Run(const FlashSize& size, const std::string& command, CommandEnv& env);
Outcome Run(const FlashProtect& protect, const std::string& command, CommandEnv& env);

}  // namespace vnxcam
