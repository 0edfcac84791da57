/*
 * Carries out register reads and writes of the four spaces, each transfer cut by Pieces into
 * library calls no larger than the space allows. RegisterRead and BlockWrite make those calls in
 * order, stopping at the first failure and recording how far they got. For a masked write,
 * BlockWrite reads each piece first and merges the old bits into its copy of the bytes, so the
 * read back compares against what was actually sent. PlannedCalls lists the same calls in the same
 * order, as trace text, without touching the device.
 */
#include "cli/engines/register_transfers.h"

#include <algorithm>
#include <chrono>

#include "cli/camera/camera.h"
#include "cli/engines/flash_access.h"
#include "cli/output/hex.h"
#include "cli/output/interrupted.h"
#include "device/functions.h"

namespace vnxcam {
namespace {

// The most bytes one library call of a space carries: one register, or
// the I2C and flash byte calls' own limits.
std::uint32_t MostPerCall(Space space) {
    // ASIC and sensor calls move one register each, so every transfer in those spaces is cut into
    // one-byte pieces.
    switch (space) {
        case Space::I2C: return static_cast<std::uint32_t>(vnx::kI2CCallBytes);
        case Space::Flash: return static_cast<std::uint32_t>(vnx::kFlashCallBytes);
        case Space::Asic:
        case Space::Sensor: break;
    }
    // Reached only for a value outside the enum; one byte per call keeps Pieces making progress.
    return 1;
}

// One library call of a transfer: length bytes from offset on.
struct Piece {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// The calls a transfer of count bytes from address on takes: each of at
// most what one call of the space carries, none of them crossing a
// multiple of page (0: no pages).
std::vector<Piece> Pieces(Space space, std::uint32_t address, std::uint32_t count, std::uint32_t page) {
    // For example, were the limit 16 with page 8, address 0x0C and count 10: the first piece is
    // min(10, 8 - 12 % 8) = 4 bytes, then 6 bytes from 0x10. A count of 0 gives no pieces.
    std::vector<Piece> pieces;
    const std::uint32_t most = MostPerCall(space);
    for (std::uint32_t offset = 0; offset < count;) {
        std::uint32_t length = std::min(most, count - offset);
        // The page boundary's distance is at least 1, so each piece is at least one byte long and
        // the loop always ends.
        if (page != 0) length = std::min(length, page - (address + offset) % page);
        pieces.push_back({offset, length});
        offset += length;
    }
    return pieces;
}

bool ReadCall(Space space, std::uint32_t at, std::uint32_t length, std::uint8_t* bytes) {
    switch (space) {
        // ASIC and sensor calls take one byte and ignore length, which Pieces keeps at 1 for these
        // spaces.
        case Space::Asic: return camera::ReadAsic(at, *bytes);
        case Space::Sensor: return camera::ReadSensor(at, *bytes);
        case Space::I2C: return camera::ReadI2C(at, static_cast<std::int32_t>(length), bytes);
        case Space::Flash: return camera::ReadFlash(at, static_cast<std::int32_t>(length), bytes);
    }
    return false;
}

bool WriteCall(Space space, std::uint32_t at, std::uint32_t length, const std::uint8_t* bytes) {
    switch (space) {
        case Space::Asic: return camera::WriteAsic(at, *bytes);
        case Space::Sensor: return camera::WriteSensor(at, *bytes);
        case Space::I2C: return camera::WriteI2C(at, static_cast<std::int32_t>(length), bytes);
        case Space::Flash: return camera::WriteFlash(at, static_cast<std::int32_t>(length), bytes);
    }
    return false;
}

std::string Unit(Space space) {
    if (space == Space::Flash) return "flash address ";
    return space == Space::I2C ? "I2C register " : "register ";
}

std::uint8_t MaskOf(const WriteRegisters& write, std::uint32_t index) {
    // A single mask byte applies to every register; otherwise the mask is indexed by the byte's
    // position in the whole block, not in the piece, so it must be as long as the block.
    return write.mask.size() == 1 ? write.mask[0] : write.mask[index];
}

std::string BytesText(const std::uint8_t* bytes, std::uint32_t count) {
    std::string text;
    // For the bytes 0A and 1F this gives "[0A 1F]".
    for (std::uint32_t i = 0; i < count; ++i) text += (i == 0 ? "" : " ") + Hex("%02X", bytes[i]);
    return "[" + text + "]";
}

// A register call in the trace's form, value standing for what it carries.
std::string CallText(Space space, bool write, std::uint32_t at, std::uint32_t length, const std::string& value) {
    const std::string address = Hex("0x%X", at);
    switch (space) {
        case Space::Asic:
            return std::string(write ? camera::kWriteAsicName : camera::kReadAsicName) + "(" + address + ", " + value +
                   ")";
        case Space::Sensor:
            // The sensor call's trace carries a fixed third argument of 0x1.
            return std::string(write ? camera::kWriteSensorName : camera::kReadSensorName) + "(" + address + ", " +
                   value + ", 0x1)";
        case Space::I2C:
            return std::string(write ? camera::kWriteI2CName : camera::kReadI2CName) + "(" + address + ", " +
                   Hex("0x%X", length) + ", " + value + ")";
        case Space::Flash:
            return std::string(write ? camera::kWriteFlashName : camera::kReadFlashName) + "(" + address + ", " +
                   Hex("0x%X", length) + ", " + value + ")";
    }
    return {};
}

// What one call writes: the bytes, or under a mask the formula.
std::string WrittenText(const WriteRegisters& write, const Block& block, const Piece& piece) {
    const std::uint8_t* bytes = &block.bytes[piece.offset];
    std::vector<std::uint8_t> kept(piece.length), changed(piece.length);
    // The kept and changed arrays are only filled under a mask; without one they stay zero and are
    // not printed.
    for (std::uint32_t i = 0; i < piece.length && !write.mask.empty(); ++i) {
        const std::uint8_t mask = MaskOf(write, piece.offset + i);
        kept[i] = static_cast<std::uint8_t>(~mask);
        changed[i] = static_cast<std::uint8_t>(bytes[i] & mask);
    }
    if (write.space == Space::Asic || write.space == Space::Sensor) {
        if (write.mask.empty()) return Hex("0x%X", bytes[0]);
        // For byte 0x7E under mask 0x0F this prints "old & 0xF0 | 0x0E".
        return "old & " + Hex("0x%X", kept[0]) + " | " + Hex("0x%X", changed[0]);
    }
    if (write.mask.empty()) return BytesText(bytes, piece.length);
    return "old & " + BytesText(kept.data(), piece.length) + " | " + BytesText(changed.data(), piece.length);
}

}  // namespace

bool Configure(const std::optional<I2CSetup>& setup) {
    // With no setup there is nothing to configure, which counts as success.
    return !setup || camera::ConfigureI2C(setup->slave, setup->param);
}

std::string ConfigureFailure(const I2CSetup& setup) {
    return "the library refused the I2C configuration (slave " + Hex("%X", setup.slave) + ", parameter " +
           Hex("%X", setup.param) + ")";
}

std::string Place(Space space, std::uint32_t at, std::optional<std::uint16_t> slave) {
    // The address has at least four hex digits, e.g. 0x10 in I2C with slave 0xA0 gives "I2C
    // register 0010 of slave A0".
    return Unit(space) + Hex("%04X", at) + (slave ? " of slave " + Hex("%02X", *slave) : "");
}

RegisterRead::RegisterRead(Space space, std::uint32_t address, std::uint32_t count)
    : m_space(space), m_address(address), m_bytes(count) {}

std::optional<std::uint32_t> RegisterRead::Run(const CommandEnv& env) {
    // Reads never split at pages, so page 0 is passed.
    for (const Piece& piece : Pieces(m_space, m_address, static_cast<std::uint32_t>(m_bytes.size()), 0)) {
        env.StopIfInterrupted();
        if (!ReadCall(m_space, m_address + piece.offset, piece.length, &m_bytes[piece.offset]))
            return m_address + piece.offset;
        // m_done moves only after a call succeeds, so a failed or interrupted read leaves Bytes
        // with the prefix that was actually read.
        m_done = piece.offset + piece.length;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> RegisterRead::Bytes() const { return {m_bytes.begin(), m_bytes.begin() + m_done}; }

BlockWrite::BlockWrite(const WriteRegisters& write, const Block& block)
    : m_write(write), m_block(block), m_sent(block.bytes) {}

std::optional<std::string> BlockWrite::Write(const CommandEnv& env) {
    const WriteRegisters& write = m_write;
    // The buffer for old values is needed only under a mask, and one call's limit is as large as
    // any piece gets.
    std::vector<std::uint8_t> old(write.mask.empty() ? 0 : MostPerCall(write.space));
    for (const Piece& piece : Pieces(write.space, m_block.address, static_cast<std::uint32_t>(m_sent.size()), write.page)) {
        env.StopIfInterrupted();
        const std::uint32_t at = m_block.address + piece.offset;
        if (!write.mask.empty()) {
            if (!ReadCall(write.space, at, piece.length, old.data()))
                return "reading " + Place(write.space, at, write.slave) + " for its mask failed";
            for (std::uint32_t i = 0; i < piece.length; ++i) {
                const std::uint8_t mask = MaskOf(write, piece.offset + i);
                // The merged byte replaces the block's byte in m_sent before the write, so Sent
                // and the later read back both use the value that reaches the device.
                m_sent[piece.offset + i] =
                    static_cast<std::uint8_t>((old[i] & ~mask) | (m_sent[piece.offset + i] & mask));
            }
        }
        if (!WriteCall(write.space, at, piece.length, &m_sent[piece.offset]))
            return "writing " + Place(write.space, at, write.slave) + " failed" +
                   (write.space == Space::Flash ? kMayBeProtected : "");
        // Counted before the wait, so an interrupted wait still reports this piece as written.
        m_done = piece.offset + piece.length;
        if (write.writeTime != 0 && !WaitUnlessInterrupted(env.io, std::chrono::milliseconds(write.writeTime)))
            throw Interrupted{};
    }
    return std::nullopt;
}

std::optional<std::string> BlockWrite::ReadBack(const CommandEnv& env) {
    const WriteRegisters& write = m_write;
    std::vector<std::uint8_t> read(MostPerCall(write.space));
    // The read back uses the same pieces as the write, including the page cuts.
    for (const Piece& piece : Pieces(write.space, m_block.address, static_cast<std::uint32_t>(m_sent.size()), write.page)) {
        env.StopIfInterrupted();
        const std::uint32_t at = m_block.address + piece.offset;
        if (!ReadCall(write.space, at, piece.length, read.data()))
            return "reading back " + Place(write.space, at, write.slave) + " failed";
        for (std::uint32_t i = 0; i < piece.length; ++i) {
            if (read[i] == m_sent[piece.offset + i]) continue;
            // A mismatch is recorded and reading goes on; a failed read ends the pass but keeps
            // the mismatches found so far.
            m_mismatches.push_back({{"address", at + i}, {"written", m_sent[piece.offset + i]}, {"read", read[i]}});
        }
    }
    return std::nullopt;
}

std::vector<std::string> PlannedCalls(const WriteRegisters& write, const std::vector<Block>& blocks) {
    std::vector<std::string> calls;
    // Configuration comes first, once for all the blocks, as in a real write.
    if (write.i2c)
        calls.push_back(std::string(camera::kConfigureI2CName) + "(" + Hex("0x%X", write.i2c->slave) + ", " +
                        Hex("0x%X", write.i2c->param) + ")");
    for (const Block& block : blocks) {
        const auto pieces =
            Pieces(write.space, block.address, static_cast<std::uint32_t>(block.bytes.size()), write.page);
        for (const Piece& piece : pieces) {
            const std::uint32_t at = block.address + piece.offset;
            // A masked write's read of the old value comes before its write, and each write is
            // followed by its wait, in the same order BlockWrite::Write uses.
            if (!write.mask.empty()) calls.push_back(CallText(write.space, false, at, piece.length, "old"));
            calls.push_back(CallText(write.space, true, at, piece.length, WrittenText(write, block, piece)));
            if (write.writeTime != 0) calls.push_back("wait " + std::to_string(write.writeTime) + " ms");
        }
        // Read backs come after all of a block's writes, matching a Write followed by a ReadBack
        // for each block.
        if (!write.verify) continue;
        for (const Piece& piece : pieces)
            calls.push_back(CallText(write.space, false, block.address + piece.offset, piece.length, "read back"));
    }
    return calls;
}

}  // namespace vnxcam
