// asic and sensor: the controller's and the image sensor's registers, read
// and written one call per register. The same read and write, with their
// options and checks, serve i2c (i2c.h) and flash dump and poke (flash.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/commands/checking.h"
#include "cli/commands/command.h"
#include "cli/output/command_env.h"
#include "cli/output/outcome.h"

namespace CLI {
class App;
}

namespace vnxcam {

class CommandTree;

void AddRegisterCommands(CommandTree& tree);

// The words of a register read or write.
struct TransferWords {
    std::string address, count, from;
    std::vector<std::string> bytes, expect, mask;
    bool verify = false;
};

// A read of group: place (ADDR or REG), then COUNT and --expect.
CLI::App* AddRegisterRead(CLI::App* group, TransferWords& words, const std::string& place,
                          const std::string& defaultCount, const std::string& what, const std::string& name = "read");
// A write of group: place and BYTEs, or --from; --mask and --verify.
CLI::App* AddRegisterWrite(CLI::App* group, TransferWords& words, const std::string& place, const std::string& what);

// The checks of both, for a space whose highest address is lastRegister.
ReadRegisters CheckRegisterRead(Space space, const TransferWords& words, std::uint32_t lastRegister);
WriteRegisters CheckRegisterWrite(const Checking& checking, Space space, const TransferWords& words,
                                  std::uint32_t lastRegister);

// What a read got before it stopped is printed before the error.
Outcome Run(const ReadRegisters& read, const std::string& command, CommandEnv& env);
Outcome Run(const WriteRegisters& write, const std::string& command, CommandEnv& env);

}  // namespace vnxcam
