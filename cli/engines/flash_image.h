// Whole flash images: read into a file, write from one (backup, merge,
// erase where needed, write, verify, protect again), verify, and the erase
// with its backup.
#pragma once

#include <string>

#include "cli/commands/actions.h"

namespace vnxcam {

Outcome Run(const FlashErase& erase, const std::string& command, CommandEnv& env);
Outcome Run(const FlashRead& read, const std::string& command, CommandEnv& env);
Outcome Run(const FlashWrite& write, const std::string& command, CommandEnv& env);
Outcome Run(const FlashVerify& verify, const std::string& command, CommandEnv& env);

}  // namespace vnxcam
