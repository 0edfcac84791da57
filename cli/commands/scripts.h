// run: a script, one command a line, checked whole before its first line
// runs; its dry run. device and delay, the commands of script lines alone.
// The lines run in the library session (program/session.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "cli/commands/command.h"
#include "cli/commands/invocation.h"
#include "cli/output/command_env.h"
#include "cli/output/io.h"
#include "cli/output/outcome.h"

namespace vnxcam {

class CommandTree;

// The longest wait of one delay line, in milliseconds.
constexpr std::uint32_t kLongestDelay = 600000;

// run on the command line; device and delay on script lines.
void AddScriptCommands(CommandTree& tree);

// What a script's dry run shows: each register write's library calls, and
// how many commands were checked, with the time their delays take.
void ReportDryRun(const Script& script, const GlobalOptions& options, Io& io);

Outcome Run(const SelectDevice& select, const std::string& command, CommandEnv& env);
Outcome Run(const Delay& delay, const std::string& command, CommandEnv& env);

}  // namespace vnxcam
