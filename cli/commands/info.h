// info: what identifies the module (IC type, release, vendor and product
// id, flash size), checked against --expect; library: the camera library
// in use, without a library session.
#pragma once

#include <string>

#include "cli/commands/command.h"
#include "cli/output/command_env.h"
#include "cli/output/outcome.h"

namespace vnxcam {

class CommandTree;

void AddInfoCommand(CommandTree& tree);
void AddLibraryCommand(CommandTree& tree);

Outcome Run(const Info& info, const std::string& command, CommandEnv& env);

}  // namespace vnxcam
