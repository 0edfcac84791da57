// The register transfers: the library calls that read and write a space's
// registers (ASIC, sensor, I2C, flash bytes), each transfer cut into calls
// of at most what the space's call carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/engines/register_request.h"
#include "cli/files/dump_input.h"
#include "cli/output/command_env.h"
#include "cli/output/json_line.h"

namespace vnxcam {

// Configures the I2C bus first when setup is given.
bool Configure(const std::optional<I2CSetup>& setup);
std::string ConfigureFailure(const I2CSetup& setup);

// "I2C register 0010 of slave A0", "register 3008": the place a message names.
std::string Place(Space space, std::uint32_t at, std::optional<std::uint16_t> slave);

// Reads bytes.size() bytes from address on; done counts the bytes read.
// Gives the address whose read failed.
std::optional<std::uint32_t> ReadInto(Space space, std::uint32_t address, std::vector<std::uint8_t>& bytes,
                                      std::uint32_t& done, const CommandEnv& env);

// Writes a block, each call of a masked write after a read of its
// registers; sent gets the bytes written and done counts them. Gives what
// failed.
std::optional<std::string> WriteFrom(const WriteRegisters& write, const Block& block, std::vector<std::uint8_t>& sent,
                                     std::uint32_t& done, const CommandEnv& env);

// Reads back what a block's calls wrote, in the same calls, and adds each
// difference to mismatches. Gives what failed.
std::optional<std::string> ReadBack(const WriteRegisters& write, const Block& block,
                                    const std::vector<std::uint8_t>& sent, Json& mismatches, const CommandEnv& env);

// The library calls that a register write makes with these blocks, one
// text each in the trace's form, for a dry run; what only the device can
// tell is named: "old" for what a masked write reads first.
std::vector<std::string> PlannedCalls(const WriteRegisters& write, const std::vector<Block>& blocks);

}  // namespace vnxcam
