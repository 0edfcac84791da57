// The register transfers: the library calls that read and write a space's
// registers (ASIC, sensor, I2C, flash bytes), each transfer cut into calls
// of at most what the space's call carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/files/dump_input.h"
#include "cli/output/command_env.h"
#include "cli/output/json_line.h"

namespace vnxcam {

// Where a register command reads and writes; Flash is the flash's bytes
// as the library reads and writes them, without the image commands' steps.
enum class Space { Asic, Sensor, I2C, Flash };

struct I2CSetup {
    std::uint16_t slave = 0;
    std::uint16_t param = 0;
};

struct ReadRegisters {
    Space space = Space::Asic;
    std::uint32_t address = 0;
    std::uint32_t count = 1;
    std::optional<std::vector<std::uint8_t>> expect;
    std::optional<I2CSetup> i2c;  // configured first, for this transfer
    std::optional<std::uint16_t> slave;  // I2C: the slave it goes to, for messages
};
struct WriteRegisters {
    Space space = Space::Asic;
    std::vector<Block> blocks;  // empty when from names a file
    std::string from;           // --from FILE, read when the command runs
    std::optional<I2CSetup> i2c;
    std::optional<std::uint16_t> slave;  // I2C: the slave it goes to, for messages
    std::uint32_t lastRegister = 0xFFFF;  // the highest address of the space
    // --mask: each register becomes (old & ~mask) | (byte & mask), old read
    // first. One byte for all, or one per byte of the block.
    std::vector<std::uint8_t> mask;
    bool verify = false;          // read back and compare
    std::uint32_t page = 0;       // I2C: no call crosses a multiple of it (0: none)
    std::uint32_t writeTime = 0;  // I2C: milliseconds waited after each call
};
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
