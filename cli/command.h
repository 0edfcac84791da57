// A vnxcam command after checking: every number in range, every --from file
// read, so that running it needs nothing but the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/dump_input.h"

namespace vnxcam {

enum class Space { Asic, Sensor, I2C };

struct I2CSetup {
    std::uint16_t slave = 0;
    std::uint16_t param = 0;
};

struct Info {};
struct ReadRegisters {
    Space space = Space::Asic;
    std::uint32_t address = 0;
    std::uint32_t count = 1;
    std::optional<std::vector<std::uint8_t>> expect;
    std::optional<I2CSetup> i2c;  // configured first, for this transfer
};
struct WriteRegisters {
    Space space = Space::Asic;
    std::vector<Block> blocks;
    std::optional<I2CSetup> i2c;
};
struct ConfigureI2C {
    I2CSetup setup;
};
struct FlashSize {
    std::optional<std::int32_t> size;  // set when given, else read
};
struct FlashProtect {
    bool on = true;
};
struct FlashErase {};
struct SelectDevice {  // a script's "device N"
    std::uint16_t index = 0;
};

using Action = std::variant<Info, ReadRegisters, WriteRegisters, ConfigureI2C, FlashSize, FlashProtect, FlashErase,
                            SelectDevice>;

struct Command {
    std::string words;  // "asic read", for messages
    Action action;
    bool yes = false;   // --yes on this command
    bool readsStandardInput = false;

    bool DestroysData() const { return std::holds_alternative<FlashErase>(action); }
};

}  // namespace vnxcam
