// The backup of a flash write or erase: where it goes, how it is kept, and
// how messages name it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/engines/flash_plan.h"
#include "cli/output/command_env.h"

namespace vnxcam {

// A backup: written through a temporary, read back and compared, and only
// then given its name, which nothing may hold by then.
bool SaveChecked(const std::string& path, const Bytes& bytes, std::string& problem, const CommandEnv& env);

// "the backup is B (vnxcam flash write B --yes restores it)".
std::string BackupText(const std::string& backup, std::optional<std::uint16_t> device);

// vnxcam-devN-YYYYMMDD-HHMMSS.bin in the current folder, numbered on when
// that is taken.
std::string DefaultBackup(std::optional<std::uint16_t> device);

}  // namespace vnxcam
