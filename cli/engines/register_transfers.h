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

// count registers from address on, read call by call. An interruption
// between two calls stops it; what it read so far stays.
class RegisterRead {
public:
    RegisterRead(Space space, std::uint32_t address, std::uint32_t count);
    // The address whose read failed, if one did.
    std::optional<std::uint32_t> Run(const CommandEnv& env);
    // The bytes of the calls done.
    std::vector<std::uint8_t> Bytes() const;

private:
    Space m_space;
    std::uint32_t m_address;
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_done = 0;
};

// One block of a register write, each call of a masked write after a read
// of its registers, and its read back. An interruption between two calls
// stops it; what it wrote so far stays.
class BlockWrite {
public:
    BlockWrite(const WriteRegisters& write, const Block& block);
    // What failed, if anything did.
    std::optional<std::string> Write(const CommandEnv& env);
    // Reads back what the calls wrote, in the same calls; what failed.
    std::optional<std::string> ReadBack(const CommandEnv& env);
    // How many bytes from the block's start were written.
    std::uint32_t Done() const { return m_done; }
    // The block's bytes as the calls wrote them, a mask's old bits merged.
    const std::vector<std::uint8_t>& Sent() const { return m_sent; }
    // Each difference read back: {"address", "written", "read"}.
    const Json& Mismatches() const { return m_mismatches; }

private:
    const WriteRegisters& m_write;
    const Block& m_block;
    std::vector<std::uint8_t> m_sent;
    std::uint32_t m_done = 0;
    Json m_mismatches = Json::array();
};

// The library calls that a register write makes with these blocks, one
// text each in the trace's form, for a dry run; what only the device can
// tell is named: "old" for what a masked write reads first.
std::vector<std::string> PlannedCalls(const WriteRegisters& write, const std::vector<Block>& blocks);

}  // namespace vnxcam
