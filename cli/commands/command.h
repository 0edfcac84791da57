// A vnxcam command after checking: every number in range, every file it
// reads checked. A file is read again when its command runs (standard input
// only once, when checked).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/engines/flash_request.h"
#include "cli/engines/register_request.h"

namespace vnxcam {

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
