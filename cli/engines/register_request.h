// What a register command asks of the register transfers: the space, the
// registers, and how they are read or written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/files/dump_input.h"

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

}  // namespace vnxcam
