#include "cli/commands/actions.h"

#include <algorithm>
#include <chrono>
#include <ostream>

#include "cli/camera/camera.h"
#include "cli/engines/flash.h"
#include "cli/engines/register_transfers.h"
#include "cli/files/input_error.h"
#include "cli/output/hex.h"
#include "cli/output/interrupted.h"
#include "cli/output/printable.h"
#include "text/dump_text.h"

namespace vnxcam {
namespace {

// The registers written so far, "3008 to 3009, 3100": what a write that
// stops midway reports.
class WrittenRanges {
public:
    void Add(std::uint32_t address, std::uint32_t count) {
        if (count == 0) return;
        if (!m_text.empty()) m_text += ", ";
        m_text += Hex("%04X", address) + (count == 1 ? "" : " to " + Hex("%04X", address + count - 1));
    }
    // "written: ...", empty when nothing was written.
    std::string Text() const { return m_text.empty() ? "" : "written: " + m_text; }
    std::string Suffix() const { return m_text.empty() ? "" : "; " + Text(); }

private:
    std::string m_text;
};

// The differences from --expect: [{"address", "read", "expected"}].
Json MismatchList(std::uint32_t address, const std::vector<std::uint8_t>& read,
                  const std::vector<std::uint8_t>& expected) {
    Json list = Json::array();
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i] == expected[i]) continue;
        list.push_back({{"address", address + i}, {"read", read[i]}, {"expected", expected[i]}});
    }
    return list;
}

// Differences as text, "0012: read 34, expected 35" joined: each one's
// address, then its two values, each after its word.
std::string DifferenceText(const Json& list, const char* firstWord, const char* firstKey, const char* secondWord,
                           const char* secondKey) {
    std::string text;
    for (const Json& mismatch : list) {
        text += std::string(text.empty() ? "" : "; ") + Hex("%04X", mismatch["address"].get<unsigned>()) + ": " +
                firstWord + " " + Hex("%02X", mismatch[firstKey].get<unsigned>()) + ", " + secondWord + " " +
                Hex("%02X", mismatch[secondKey].get<unsigned>());
    }
    return text;
}

void PrintDump(const std::vector<std::uint8_t>& bytes, std::uint32_t address, std::uint32_t count,
               const CommandEnv& env) {
    if (count > 0) env.Print(FormatDumpText(bytes.data(), address, static_cast<std::int32_t>(count)));
}

Json ReadFields(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    return {{"address", address}, {"bytes", bytes}};
}

// After a failed flash dump, which reads no size first so that a record of
// it replays call for call: whether the dump runs past the flash's end.
std::string DumpReach(const ReadRegisters& read) {
    const std::int32_t size = camera::FlashSize();
    if (size <= 0) return "; the library reports a flash size of " + std::to_string(size);
    const std::uint64_t end = static_cast<std::uint64_t>(read.address) + read.count;
    const std::string count = std::to_string(read.count) + (read.count == 1 ? " byte" : " bytes");
    if (end > static_cast<std::uint64_t>(size))
        return "; the flash holds " + std::to_string(size) + " bytes, and the " + count + " from " +
               Hex("%04X", read.address) + " run past its end";
    return "; the " + count + " from " + Hex("%04X", read.address) + " lie within the flash of " +
           std::to_string(size) + " bytes";
}

// What a read got before it stopped is printed before the error.
Outcome Run(const ReadRegisters& read, const std::string& command, CommandEnv& env) {
    if (!Configure(read.i2c)) return Failure(command, ConfigureFailure(*read.i2c));
    std::vector<std::uint8_t> bytes(read.count);
    std::uint32_t done = 0;
    std::optional<std::uint32_t> failed;
    try {
        failed = ReadInto(read.space, read.address, bytes, done, env);
    } catch (const Interrupted&) {
        bytes.resize(done);
        if (!env.OutputFailed()) PrintDump(bytes, read.address, done, env);
        throw Interrupted{{}, ReadFields(read.address, bytes)};
    }
    bytes.resize(done);
    PrintDump(bytes, read.address, done, env);
    Outcome outcome;
    if (failed)
        outcome = Failure(command, "reading " + Place(read.space, *failed, read.slave) + " failed" +
                                       (read.space == Space::Flash ? DumpReach(read) : ""));
    outcome.fields = ReadFields(read.address, bytes);
    if (failed) return outcome;
    if (read.expect && bytes != *read.expect) {
        outcome.ok = false;
        outcome.fields["mismatches"] = MismatchList(read.address, bytes, *read.expect);
        outcome.error = command + ": not as expected: " +
                        DifferenceText(outcome.fields["mismatches"], "read", "read", "expected", "expected");
    }
    return outcome;
}

Outcome Run(const WriteRegisters& write, const std::string& command, CommandEnv& env) {
    std::vector<Block> loaded;
    try {
        if (!write.from.empty()) loaded = ReadDumpInput(write.lastRegister, write.from, env.io);
    } catch (const InputError& error) {
        return Failure(command, error.what());
    }
    if (!Configure(write.i2c)) return Failure(command, ConfigureFailure(*write.i2c));
    std::size_t written = 0;
    WrittenRanges ranges;
    Json mismatches = Json::array();
    for (const Block& block : write.from.empty() ? write.blocks : loaded) {
        std::uint32_t done = 0;
        std::vector<std::uint8_t> sent;
        std::optional<std::string> failed;
        try {
            failed = WriteFrom(write, block, sent, done, env);
            if (!failed && write.verify) failed = ReadBack(write, block, sent, mismatches, env);
        } catch (const Interrupted&) {
            ranges.Add(block.address, done);
            throw Interrupted{ranges.Text()};
        }
        ranges.Add(block.address, done);
        if (failed) return Failure(command, *failed + ranges.Suffix());
        written += block.bytes.size();
    }
    if (!mismatches.empty()) {
        Outcome outcome =
            Failure(command, "read back different: " + DifferenceText(mismatches, "wrote", "written", "read", "read"));
        outcome.fields["mismatches"] = mismatches;
        return outcome;
    }
    env.Inform(command + ": wrote " + std::to_string(written) + (written == 1 ? " byte" : " bytes") +
                   (write.verify ? ", read back equal" : ""));
    return {};
}

// The fields of read that differ from expected: [{"field", "read",
// "expected"}], each value as --json gives the field; text names them.
Json IdentityMismatches(const Identity& read, const Identity& expected, std::string& text) {
    Json list = Json::array();
    const auto compare = [&](const char* field, const char* name, const Json& got, const Json& wanted,
                             const std::string& gotText, const std::string& wantedText) {
        if (got == wanted) return;
        list.push_back({{"field", field}, {"read", got}, {"expected", wanted}});
        text += std::string(text.empty() ? "" : "; ") + name + " " + gotText + ", expected " + wantedText;
    };
    compare("ic_type", "IC type", read.icType, expected.icType, Printable(read.icType), Printable(expected.icType));
    compare("release", "release", ReleaseText(read.release), ReleaseText(expected.release), ReleaseText(read.release),
            ReleaseText(expected.release));
    compare("vid", "VID", read.vendorId, expected.vendorId, Hex("%04x", read.vendorId), Hex("%04x", expected.vendorId));
    compare("pid", "PID", read.productId, expected.productId, Hex("%04x", read.productId),
            Hex("%04x", expected.productId));
    compare("flash_size", "flash size", read.flashSize, expected.flashSize, std::to_string(read.flashSize),
            std::to_string(expected.flashSize));
    return list;
}

Outcome Run(const Info& info, const std::string& command, CommandEnv& env) {
    Identity read;
    if (!camera::IcType(read.icType)) return Failure(command, "reading the IC type failed");
    if (!camera::Release(read.release)) return Failure(command, "reading the device release failed");
    if (!camera::Ids(read.vendorId, read.productId))
        return Failure(command, "reading the vendor and product id failed");
    Outcome failure;
    const auto flashSize = FlashBytes(command, failure);
    if (!flashSize) return failure;
    read.flashSize = *flashSize;
    env.Print("IC type: " + read.icType + "\r\nRelease: " + ReleaseText(read.release) +
                  "\r\nVID: " + Hex("%04x", read.vendorId) + "\r\nPID: " + Hex("%04x", read.productId) +
                  "\r\nFlash size: " + std::to_string(read.flashSize) + "\r\n");
    Outcome outcome;
    outcome.fields["ic_type"] = read.icType;
    outcome.fields["release"] = ReleaseText(read.release);
    outcome.fields["vid"] = read.vendorId;
    outcome.fields["pid"] = read.productId;
    outcome.fields["flash_size"] = read.flashSize;
    std::string differences;
    const Json mismatches = info.expect ? IdentityMismatches(read, *info.expect, differences) : Json::array();
    if (!mismatches.empty()) {
        outcome.fields["mismatches"] = mismatches;
        outcome.ok = false;
        outcome.error = command + ": not as expected: " + differences;
    }
    return outcome;
}

Outcome Run(const ConfigureI2C& config, const std::string& command, CommandEnv& env) {
    if (!camera::ConfigureI2C(config.setup.slave, config.setup.param))
        return Failure(command, ConfigureFailure(config.setup));
    env.Inform(command + ": slave " + Hex("%X", config.setup.slave) + ", parameter " +
                   Hex("%X", config.setup.param));
    return {};
}

Outcome Run(const FlashSize& size, const std::string& command, CommandEnv& env) {
    Outcome outcome;
    if (size.size) {
        if (!camera::SetFlashSize(*size.size))
            return Failure(command, "the library refused the size " + std::to_string(*size.size));
        env.Inform(command + ": set to " + std::to_string(*size.size) + " bytes");
        outcome.fields["flash_size"] = *size.size;
    } else {
        const auto bytes = FlashBytes(command, outcome);
        if (!bytes) return outcome;
        env.Print("Flash size: " + std::to_string(*bytes) + "\r\n");
        outcome.fields["flash_size"] = *bytes;
        if (size.expect && *bytes != *size.expect) {
            outcome.ok = false;
            outcome.error =
                command + ": not as expected: read " + std::to_string(*bytes) + ", expected " + std::to_string(*size.expect);
            outcome.fields["expected"] = *size.expect;
        }
    }
    return outcome;
}

Outcome Run(const FlashProtect& protect, const std::string& command, CommandEnv& env) {
    if (!camera::SetWriteProtect(protect.on))
        return Failure(
            command, std::string("the library refused to switch the write protection ") + (protect.on ? "on" : "off"));
    env.Inform(command + ": write protection " + (protect.on ? "on" : "off"));
    return {};
}

Outcome Run(const Delay& delay, const std::string&, CommandEnv& env) {
    if (!WaitUnlessInterrupted(env.io, std::chrono::milliseconds(delay.milliseconds))) throw Interrupted{};
    return {};
}

constexpr std::uint16_t kScanParam = 1;  // one register-address byte

// The 7-bit address grid of 16 columns, each address that answered shown in
// its cell, -- for one that did not, blanks where none was tried.
std::string ScanGrid(const ScanI2C& scan, const std::vector<std::uint16_t>& answered) {
    std::string grid = "7-bit addresses; --slave takes the 8-bit form, twice the address\r\n"
                       "     0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\r\n";
    for (unsigned row = 0; row < 0x80; row += 0x10) {
        grid += Hex("%02X:", row);
        for (unsigned column = 0; column < 0x10; ++column) {
            const unsigned address = row + column;
            if (address < scan.first || address > scan.last) {
                grid += "   ";
            } else if (std::find(answered.begin(), answered.end(), address << 1) != answered.end()) {
                grid += Hex(" %02X", address);
            } else {
                grid += " --";
            }
        }
        grid += "\r\n";
    }
    return grid;
}

Outcome Run(const ScanI2C& scan, const std::string& command, CommandEnv& env) {
    std::vector<std::uint16_t> answered;
    Outcome outcome;
    const std::uint16_t firstSlave = scan.first << 1, lastSlave = scan.last << 1;
    for (std::uint16_t slave = firstSlave; slave <= lastSlave; slave += 2) {
        env.StopIfInterrupted();
        if (!camera::ConfigureI2C(slave, kScanParam)) {
            outcome = Failure(command, ConfigureFailure({slave, kScanParam}));
            break;
        }
        std::uint8_t byte = 0;
        if (camera::ReadI2C(0, 1, &byte)) answered.push_back(slave);
    }
    if (scan.restore && !Configure(scan.restore)) {
        const std::string restoring = "restoring the I2C configuration: " + ConfigureFailure(*scan.restore);
        if (outcome.ok) outcome = Failure(command, restoring);
        else outcome.error += "; " + restoring;
    }
    if (!outcome.ok) return outcome;
    env.Print(ScanGrid(scan, answered));
    std::string list;
    for (std::uint16_t slave : answered) list += (list.empty() ? "" : " ") + Hex("%02X", slave);
    const std::size_t tried = scan.last - scan.first + 1u;
    env.Inform(command + ": " + std::to_string(answered.size()) + " of " + std::to_string(tried) +
                   " addresses answered" + (list.empty() ? "" : " (8-bit: " + list + ")") +
                   (tried > 1 && answered.size() == tried
                        ? "; every one answering suggests a library that reports a read done without an acknowledge"
                        : ""));
    outcome.fields["slaves"] = answered;
    return outcome;
}

Outcome Run(const SelectDevice& select, const std::string& command, CommandEnv& env) {
    if (!camera::SelectDevice(select.index)) {
        Outcome outcome = Failure(command, "the library refused device " + std::to_string(select.index));
        outcome.fields["device"] = select.index;
        return outcome;
    }
    env.device = select.index;
    return {};
}

}  // namespace

std::string ReleaseText(std::uint16_t release) { return Hex("%02x", release >> 8) + "." + Hex("%02x", release & 0xFF); }

// A result outside the library's plain values is named: in the failure it
// caused, or on a line of its own.
Outcome Execute(const Command& command, CommandEnv& env) {
    env.StopIfInterrupted();
    camera::TakeOddResults();
    Outcome outcome =
        std::visit([&](const auto& action) { return Run(action, command.words, env); }, command.action);
    const std::vector<std::string> odd = camera::TakeOddResults();
    if (!outcome.ok && !odd.empty()) outcome.error += "; " + camera::Joined(odd);
    if (outcome.ok)
        for (const std::string& note : odd) env.Inform(command.words + ": " + note);
    return outcome;
}

}  // namespace vnxcam
