// The question to ask before running: every command that destroys data and
// has no --yes, a script's with their line numbers.
#pragma once

#include <optional>
#include <string>

#include "cli/parsing/command_line.h"

namespace vnxcam {

// Nothing when there is none to ask.
std::optional<std::string> ConfirmationQuestion(const Invocation& invocation);

}  // namespace vnxcam
