/*
 * Carries out parsed console commands against the camera library: Execute picks the Run overload
 * for the command's action by std::visit. Register reads and writes go one byte a call in the ASIC
 * and sensor spaces and up to eight bytes a call over I2C, checking before each call for an
 * interruption or a failed output stream. Each Run returns an Outcome holding ok, an error line
 * that begins with the command, and JSON fields. Text goes to out through Context::Print and notes
 * to err through Context::Inform, neither written in JSON mode; an interruption is thrown as
 * Interrupted, carrying what was done so far.
 */
#include "cli/actions.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/camera.h"
#include "cli/flash_image.h"
#include "cli/printable.h"
#include "cli/usage_error.h"
#include "text/dump_text.h"

namespace vnxcam {
namespace {

constexpr std::uint32_t kI2CBlock = 8;  // bytes per I2C call

// True when there is no I2C setup to apply, or when the library accepted it.
bool Configure(const std::optional<I2CSetup>& setup) {
    return !setup || camera::ConfigureI2C(setup->slave, setup->param);
}

std::string ConfigureFailure(const I2CSetup& setup) {
    return "the library refused the I2C configuration (slave " + Hex("%X", setup.slave) + ", parameter " +
           Hex("%X", setup.param) + ")";
}

// Reads count bytes from address on: one call per register, or I2C calls of
// at most 8 bytes; done counts the bytes read. Gives the address whose read
// failed.
std::optional<std::uint32_t> ReadInto(Space space, std::uint32_t address, std::vector<std::uint8_t>& bytes,
                                      std::uint32_t& done, const Context& context) {
    // For I2C the step is 8: a read of 20 bytes makes calls at offsets 0, 8 and 16.
    const auto count = static_cast<std::uint32_t>(bytes.size());
    const std::uint32_t step = space == Space::I2C ? kI2CBlock : 1;
    for (std::uint32_t offset = 0; offset < count; offset += step) {
        context.StopIfInterrupted();
        const std::uint32_t at = address + offset;
        // Clamps the last I2C call: with count 20 at offset 16, min(8, 4) = 4 bytes; for ASIC and
        // sensor the length is 1.
        const std::uint32_t length = std::min(step, count - offset);
        bool read = false;
        switch (space) {
            case Space::Asic: read = camera::ReadAsic(at, bytes[offset]); break;
            case Space::Sensor: read = camera::ReadSensor(at, bytes[offset]); break;
            case Space::I2C: read = camera::ReadI2C(at, static_cast<std::int32_t>(length), &bytes[offset]); break;
        }
        // done still holds the bytes of the earlier calls, so the failed call's bytes are not
        // counted.
        if (!read) return at;
        // Advanced only after a success, so an Interrupted thrown at the next check leaves done at
        // what was really read.
        done = offset + length;
    }
    return std::nullopt;
}

// Writes a block: one call per register, or I2C calls of at most 8 bytes;
// done counts the bytes written. Gives the address whose write failed.
std::optional<std::uint32_t> WriteFrom(Space space, const Block& block, std::uint32_t& done, const Context& context) {
    const auto count = static_cast<std::uint32_t>(block.bytes.size());
    const std::uint32_t step = space == Space::I2C ? kI2CBlock : 1;
    for (std::uint32_t offset = 0; offset < count; offset += step) {
        context.StopIfInterrupted();
        const std::uint32_t at = block.address + offset;
        // The same clamp as in ReadInto: the last I2C call writes only the bytes that remain.
        const std::uint32_t length = std::min(step, count - offset);
        bool written = false;
        switch (space) {
            case Space::Asic: written = camera::WriteAsic(at, block.bytes[offset]); break;
            case Space::Sensor: written = camera::WriteSensor(at, block.bytes[offset]); break;
            case Space::I2C:
                written = camera::WriteI2C(at, static_cast<std::int32_t>(length), &block.bytes[offset]);
                break;
        }
        // As in ReadInto, done is not advanced for the failed call, so the caller's report names
        // only registers that were written.
        if (!written) return at;
        done = offset + length;
    }
    return std::nullopt;
}

// The registers written so far, "3008 to 3009, 3100": what a write that
// stops midway reports.
class WrittenRanges {
public:
    // A count of 0 adds nothing, so a block stopped before its first write leaves no entry;
    // Add(0x3008, 2) then Add(0x3100, 1) gives "3008 to 3009, 3100".
    void Add(std::uint32_t address, std::uint32_t count) {
        if (count == 0) return;
        if (!m_text.empty()) m_text += ", ";
        m_text += Hex("%04X", address) + (count == 1 ? "" : " to " + Hex("%04X", address + count - 1));
    }
    // "written: ...", empty when nothing was written.
    std::string Text() const { return m_text.empty() ? "" : "written: " + m_text; }
    // The tail of a failure message: "; written: ..." or nothing.
    std::string Suffix() const { return m_text.empty() ? "" : "; " + Text(); }

private:
    std::string m_text;
};

std::string Unit(Space space) { return space == Space::I2C ? "I2C register " : "register "; }

// The differences from --expect: [{"address", "read", "expected"}].
Json MismatchList(std::uint32_t address, const std::vector<std::uint8_t>& read,
                  const std::vector<std::uint8_t>& expected) {
    Json list = Json::array();
    // Walks read's length and indexes expected at the same positions; the address of each entry
    // counts up from the first one.
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i] == expected[i]) continue;
        list.push_back({{"address", address + i}, {"read", read[i]}, {"expected", expected[i]}});
    }
    return list;
}

// The same as text: "0012: read 34, expected 35", joined.
std::string MismatchText(const Json& list) {
    std::string text;
    for (const Json& mismatch : list) {
        // The "; " separator goes in only after the first entry.
        text += std::string(text.empty() ? "" : "; ") + Hex("%04X", mismatch["address"].get<unsigned>()) + ": read " +
                Hex("%02X", mismatch["read"].get<unsigned>()) + ", expected " +
                Hex("%02X", mismatch["expected"].get<unsigned>());
    }
    return text;
}

void PrintDump(const std::vector<std::uint8_t>& bytes, std::uint32_t address, std::uint32_t count,
               const Context& context) {
    // Nothing is printed for zero bytes.
    if (count > 0) context.Print(FormatDumpText(bytes.data(), address, static_cast<std::int32_t>(count)));
}

Json ReadFields(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    return {{"address", address}, {"bytes", bytes}};
}

// What a read got before it stopped is printed before the error.
Outcome Run(const ReadRegisters& read, const std::string& command, Context& context) {
    // The I2C setup is applied first, so a refused configuration ends the read before any register
    // call.
    if (!Configure(read.i2c)) return Failure(command, ConfigureFailure(*read.i2c));
    std::vector<std::uint8_t> bytes(read.count);
    std::uint32_t done = 0;
    std::optional<std::uint32_t> failed;
    try {
        failed = ReadInto(read.space, read.address, bytes, done, context);
    } catch (const Interrupted&) {
        // The buffer is cut to the bytes read and dumped, unless the output itself failed, since
        // Print would then throw again; the partial bytes go out with the rethrown Interrupted.
        bytes.resize(done);
        if (!context.OutputFailed()) PrintDump(bytes, read.address, done, context);
        throw Interrupted{{}, ReadFields(read.address, bytes)};
    }
    // After a failed read the dump holds only the bytes before the failing address.
    bytes.resize(done);
    PrintDump(bytes, read.address, done, context);
    Outcome outcome;
    if (failed) outcome = Failure(command, "reading " + Unit(read.space) + Hex("%04X", *failed) + " failed");
    // Set on the failure too, so the bytes read before the failure come with the error.
    outcome.fields = ReadFields(read.address, bytes);
    if (failed) return outcome;
    // Checked only after a read that got every byte.
    if (read.expect && bytes != *read.expect) {
        outcome.ok = false;
        outcome.fields["mismatches"] = MismatchList(read.address, bytes, *read.expect);
        // Lists each difference, for example "...: not as expected: 0012: read 34, expected 35".
        outcome.error = command + ": not as expected: " + MismatchText(outcome.fields["mismatches"]);
    }
    return outcome;
}

Outcome Run(const WriteRegisters& write, const std::string& command, Context& context) {
    std::vector<Block> loaded;
    try {
        // With --from the dump input is read first, and a UsageError from it becomes a failure
        // before any configuration or write.
        if (!write.from.empty()) loaded = ReadDumpInput(write.lastRegister, write.from, context.io);
    } catch (const UsageError& error) {
        return Failure(command, error.what());
    }
    if (!Configure(write.i2c)) return Failure(command, ConfigureFailure(*write.i2c));
    std::size_t written = 0;
    WrittenRanges ranges;
    // The blocks come from the dump input when --from was given, otherwise from the command
    // itself.
    for (const Block& block : write.from.empty() ? write.blocks : loaded) {
        std::uint32_t done = 0;
        std::optional<std::uint32_t> failed;
        try {
            failed = WriteFrom(write.space, block, done, context);
        } catch (const Interrupted&) {
            // The stopped block's partial count is added before the throw, so the message lists
            // every register written.
            ranges.Add(block.address, done);
            throw Interrupted{ranges.Text()};
        }
        ranges.Add(block.address, done);
        if (failed)
            return Failure(command,
                           "writing " + Unit(write.space) + Hex("%04X", *failed) + " failed" + ranges.Suffix());
        // Counts whole blocks only; a failure has already returned.
        written += block.bytes.size();
    }
    context.Inform(command + ": wrote " + std::to_string(written) + (written == 1 ? " byte" : " bytes"));
    return {};
}

Outcome Run(const Info&, const std::string& command, Context& context) {
    std::string type;
    std::uint16_t release = 0, vendorId = 0, productId = 0;
    // The queries run in order (IC type, release, ids, flash size) and the first failure returns.
    if (!camera::IcType(type)) return Failure(command, "reading the IC type failed");
    if (!camera::Release(release)) return Failure(command, "reading the device release failed");
    if (!camera::Ids(vendorId, productId)) return Failure(command, "reading the vendor and product id failed");
    Outcome failure;
    const auto flashSize = FlashBytes(command, failure);
    if (!flashSize) return failure;
    // The release as two hex bytes: 0x0102 gives "01.02".
    const std::string releaseText = Hex("%02x", release >> 8) + "." + Hex("%02x", release & 0xFF);
    context.Print("IC type: " + type + "\r\nRelease: " + releaseText + "\r\nVID: " + Hex("%04x", vendorId) +
                  "\r\nPID: " + Hex("%04x", productId) + "\r\nFlash size: " + std::to_string(*flashSize) + "\r\n");
    Outcome outcome;
    outcome.fields["ic_type"] = type;
    outcome.fields["release"] = releaseText;
    outcome.fields["vid"] = vendorId;
    outcome.fields["pid"] = productId;
    outcome.fields["flash_size"] = *flashSize;
    return outcome;
}

Outcome Run(const ConfigureI2C& config, const std::string& command, Context& context) {
    if (!camera::ConfigureI2C(config.setup.slave, config.setup.param))
        return Failure(command, ConfigureFailure(config.setup));
    context.Inform(command + ": slave " + Hex("%X", config.setup.slave) + ", parameter " +
                   Hex("%X", config.setup.param));
    return {};
}

Outcome Run(const FlashSize& size, const std::string& command, Context& context) {
    Outcome outcome;
    // With a size given the flash size is set; without one it is read and printed.
    if (size.size) {
        if (!camera::SetFlashSize(*size.size))
            return Failure(command, "the library refused the size " + std::to_string(*size.size));
        context.Inform(command + ": set to " + std::to_string(*size.size) + " bytes");
        outcome.fields["flash_size"] = *size.size;
    } else {
        // FlashBytes fills outcome with the failure itself when the size is not positive.
        const auto bytes = FlashBytes(command, outcome);
        if (!bytes) return outcome;
        context.Print("Flash size: " + std::to_string(*bytes) + "\r\n");
        outcome.fields["flash_size"] = *bytes;
    }
    return outcome;
}

Outcome Run(const FlashProtect& protect, const std::string& command, Context& context) {
    if (!camera::SetWriteProtect(protect.on))
        return Failure(
            command, std::string("the library refused to switch the write protection ") + (protect.on ? "on" : "off"));
    context.Inform(command + ": write protection " + (protect.on ? "on" : "off"));
    return {};
}

Outcome Run(const SelectDevice& select, const std::string& command, Context& context) {
    if (!camera::SelectDevice(select.index)) {
        Outcome outcome = Failure(command, "the library refused device " + std::to_string(select.index));
        // The refused index goes into the fields so that a JSON reader sees which device.
        outcome.fields["device"] = select.index;
        return outcome;
    }
    // The context keeps the device only once the library has accepted it.
    context.device = select.index;
    return {};
}

}  // namespace

// The format takes one unsigned and the result is cut to 15 characters: Hex("%04X", 0x12) gives
// "0012".
std::string Hex(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::optional<std::uint32_t> FlashBytes(const std::string& command, Outcome& failure) {
    const std::int32_t size = camera::FlashSize();
    // A size of zero or below counts as failure; failure then holds the message and the caller
    // gets nullopt.
    if (size > 0) return static_cast<std::uint32_t>(size);
    failure = Failure(command, "the library reports a flash size of " + std::to_string(size));
    return std::nullopt;
}

Outcome Failure(const std::string& command, const std::string& what) {
    Outcome outcome;
    outcome.ok = false;
    outcome.error = command + ": " + what;
    return outcome;
}

// Called before each library call: a failed out or err stream stops a long read or write just as
// an interrupt does.
void Context::StopIfInterrupted() const {
    if (io.interrupted() || OutputFailed()) throw Interrupted{};
}

bool Context::OutputFailed() const { return io.out.fail() || io.err.fail(); }

// In JSON mode nothing is written, but a failed stream still throws.
void Context::Print(const std::string& text) const {
    if (!options.json) io.out << text;
    if (OutputFailed()) throw Interrupted{};
}

// dump(-1) gives one line with no indentation, and invalid UTF-8 is replaced rather than thrown
// on.
std::string JsonLine(const Json& object) { return object.dump(-1, ' ', false, Json::error_handler_t::replace); }

void Context::Inform(const std::string& line) const {
    // Written only when neither json nor quiet is set; a failed stream still throws.
    if (!options.json && !options.quiet) io.err << Printable(line) << '\n';
    if (OutputFailed()) throw Interrupted{};
}

Outcome Execute(const Command& command, Context& context) {
    // Checked once before dispatch, so a command whose interruption is already pending runs
    // nothing.
    context.StopIfInterrupted();
    return std::visit([&](const auto& action) { return Run(action, command.words, context); }, command.action);
}

}  // namespace vnxcam
