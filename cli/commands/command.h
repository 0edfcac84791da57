// A vnxcam command after checking: every number in range, every file it
// reads checked. A file is read again when its command runs (standard input
// only once, when checked).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/files/dump_input.h"
#include "cli/files/flash_layout.h"

namespace vnxcam {

// Where a register command reads and writes; Flash is the flash's bytes
// as the library reads and writes them, without the image commands' steps.
enum class Space { Asic, Sensor, I2C, Flash };

struct I2CSetup {
    std::uint16_t slave = 0;
    std::uint16_t param = 0;
};

// What info reads, as it prints it: the IC type, the release (high and low
// byte), the vendor and product id and the flash size.
struct Identity {
    std::string icType;
    std::uint16_t release = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint32_t flashSize = 0;
};
struct Info {
    std::optional<Identity> expect;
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
struct ConfigureI2C {
    I2CSetup setup;
};
struct FlashSize {
    std::optional<std::int32_t> size;     // set when given, else read
    std::optional<std::uint32_t> expect;  // --expect: the size read must be this
};
struct FlashProtect {
    bool on = true;
};
// Whole flash images. A FILE or backup PATH may hold {D}, the device index
// (x when none is selected).
struct FlashErase {
    bool backUp = true;
    std::optional<std::string> backup;
    bool raw = false;  // VNX_EraseAll alone: no backup, the protection as it stands
};
struct FlashRead {
    std::string file;  // "-" for standard output, empty when every region has its own file
    std::uint32_t at = 0;
    std::optional<std::uint32_t> length;  // default: up to the flash size
    std::optional<FlashRegions> regions;  // --layout and --include: only these
};
enum class EraseMode { Auto, Always, Never };
struct FlashWrite {
    std::string file;                 // "-" for standard input, read when checked
    std::vector<std::uint8_t> image;  // read from file when the command runs
    std::uint32_t at = 0;
    EraseMode erase = EraseMode::Auto;
    std::uint32_t block = 64;
    bool verify = true;
    std::optional<std::string> backup;
    bool dryRun = false;
    std::optional<FlashRegions> regions;  // only these; the rest of the flash is kept
};
struct FlashVerify {
    std::string file;
    std::vector<std::uint8_t> image;  // the same
    std::uint32_t at = 0;
    std::optional<FlashRegions> regions;  // only these
};
struct SelectDevice {  // a script's "device N"
    std::uint16_t index = 0;
};
struct Delay {  // a script's "delay MS"
    std::uint32_t milliseconds = 0;
};
// Every 7-bit address from first to last (the 8-bit slave twice it):
// whether a 1-byte read at register 0 is answered.
struct ScanI2C {
    std::optional<I2CSetup> restore;  // the configuration in force before, in a script
    std::uint8_t first = 0x08;
    std::uint8_t last = 0x77;
};

using Action = std::variant<Info, ReadRegisters, WriteRegisters, ConfigureI2C, FlashSize, FlashProtect, FlashErase,
                            FlashRead, FlashWrite, FlashVerify, SelectDevice, Delay, ScanI2C>;

struct Command {
    std::string words;  // "asic read", for messages
    Action action;
    bool yes = false;  // --yes on this command
    bool readsStandardInput = false;
    // What it would destroy that --yes must confirm ("Erase the whole flash
    // of"), empty for nothing.
    std::string danger;
    // What looks wrong but may be meant (an odd slave), said before it runs.
    std::vector<std::string> warnings;
};

}  // namespace vnxcam
