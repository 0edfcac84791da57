// i2c: the raw I2C channel: config, read and write (the register read and
// write of registers.h, with the slave and its parameter), and scan.
#pragma once

#include <string>

#include "cli/commands/command.h"
#include "cli/output/command_env.h"
#include "cli/output/outcome.h"

namespace vnxcam {

class CommandTree;

void AddI2CCommands(CommandTree& tree);

Outcome Run(const ConfigureI2C& config, const std::string& command, CommandEnv& env);
Outcome Run(const ScanI2C& scan, const std::string& command, CommandEnv& env);

}  // namespace vnxcam
