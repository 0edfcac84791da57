/*
 * Provides the read and write subcommands of asic and sensor, and the parsing, checking and
 * running of register transfers that other spaces reuse with their own highest address. Parsing
 * fills a TransferWords, and CheckRegisterRead and CheckRegisterWrite turn those words into a
 * ReadRegisters or WriteRegisters, throwing UsageError on bad input. The Run overloads configure
 * the I2C channel, move the bytes through RegisterRead or BlockWrite, and report dump text, fields
 * and mismatches. A read prints whatever it got before a failure or an interruption, and a write
 * that stops reports the ranges it had already written.
 */
#include "cli/commands/registers.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "cli/camera/camera.h"
#include "cli/commands/command_tree.h"
#include "cli/commands/usage_error.h"
#include "cli/engines/register_transfers.h"
#include "cli/files/dump_input.h"
#include "cli/files/input_file.h"
#include "cli/files/numbers.h"
#include "cli/output/hex.h"
#include "cli/output/interrupted.h"
#include "cli/output/json_line.h"
#include "text/dump_text.h"

namespace vnxcam {
namespace {

// Register addresses run from 0000 to FFFF, so asic and sensor pass kRegisterSpace - 1 as their
// highest register.
constexpr std::uint32_t kRegisterSpace = 0x10000;
// Caps both the COUNT of an I2C read and the BYTEs of an I2C write.
constexpr std::uint32_t kMostI2CBytes = 256;
constexpr std::uint32_t kDefaultI2CCount = 8;  // the console's block

std::vector<std::uint8_t> CheckBytes(const std::string& name, const std::vector<std::string>& words) {
    std::vector<std::uint8_t> bytes;
    // Each word is hexadecimal from 00 to FF, and the error from HexArgument names the option.
    for (const std::string& word : words) bytes.push_back(static_cast<std::uint8_t>(HexArgument(name, word, 0xFF)));
    return bytes;
}

// The place word is what the usage errors name: REG for I2C, ADDR for every other space.
std::string PlaceWord(Space space) { return space == Space::I2C ? "REG" : "ADDR"; }

void CheckMask(const TransferWords& words, WriteRegisters& write) {
    write.mask = CheckBytes("--mask", words.mask);
    const std::string count = std::to_string(write.mask.size());
    // With --from only a single mask byte is accepted, because the per-byte form is checked
    // against blocks[0] alone, which is the only block when BYTEs are given.
    if (write.mask.size() > 1 && !words.from.empty())
        throw UsageError("--mask: with --from it takes one BYTE, not " + count);
    // E.g. BYTEs 11 22 accept --mask 0F or --mask 0F F0, but --mask 0F F0 FF fails, since 3 is
    // neither 1 nor 2.
    if (write.mask.size() > 1 && write.mask.size() != write.blocks[0].bytes.size())
        throw UsageError("--mask: takes one BYTE, or one per BYTE (" + std::to_string(write.blocks[0].bytes.size()) +
                         "), not " + count);
}

// The registers written so far, "3008 to 3009, 3100": what a write that
// stops midway reports.
class WrittenRanges {
public:
    void Add(std::uint32_t address, std::uint32_t count) {
        // A block that wrote nothing adds no entry, so no empty range appears in the text.
        if (count == 0) return;
        if (!m_text.empty()) m_text += ", ";
        // Ranges are appended in the order written: 3008 with count 2 adds "3008 to 3009", then
        // 3100 with count 1 adds "3100".
        m_text += Hex("%04X", address) + (count == 1 ? "" : " to " + Hex("%04X", address + count - 1));
    }
    // "written: ...", empty when nothing was written.
    std::string Text() const { return m_text.empty() ? "" : "written: " + m_text; }
    // For appending to an error message that already has text of its own.
    std::string Suffix() const { return m_text.empty() ? "" : "; " + Text(); }

private:
    std::string m_text;
};

// The differences from --expect: [{"address", "read", "expected"}].
Json MismatchList(std::uint32_t address, const std::vector<std::uint8_t>& read,
                  const std::vector<std::uint8_t>& expected) {
    Json list = Json::array();
    // expected holds COUNT bytes, as CheckRegisterRead requires; each differing byte becomes one
    // entry at address plus its index, so a difference at index 2 of a read from 0010 is reported
    // at 0012.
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
        // firstKey and secondKey choose which two values of each entry are shown, so a read's
        // mismatches and a write's read-back mismatches share this text.
        text += std::string(text.empty() ? "" : "; ") + Hex("%04X", mismatch["address"].get<unsigned>()) + ": " +
                firstWord + " " + Hex("%02X", mismatch[firstKey].get<unsigned>()) + ", " + secondWord + " " +
                Hex("%02X", mismatch[secondKey].get<unsigned>());
    }
    return text;
}

void PrintDump(const std::vector<std::uint8_t>& bytes, std::uint32_t address, const CommandEnv& env) {
    // An empty read prints nothing rather than an empty dump.
    if (!bytes.empty())
        env.Print(FormatDumpText(bytes.data(), address, static_cast<std::int32_t>(bytes.size())));
}

Json ReadFields(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    return {{"address", address}, {"bytes", bytes}};
}

// After a failed flash dump, which reads no size first so that a record of
// it replays call for call: whether the dump runs past the flash's end.
std::string DumpReach(const ReadRegisters& read) {
    // The size is read only here, after the failure, so a dump that succeeds makes no extra call.
    const std::int32_t size = camera::FlashSize();
    // A size of zero or less cannot bound the dump, so it is reported as the library gave it.
    if (size <= 0) return "; the library reports a flash size of " + std::to_string(size);
    // Summed in 64 bits so that address plus count cannot wrap: FFF0 with 0x20 bytes ends at
    // 0x10010, which runs past a flash of 65536 bytes.
    const std::uint64_t end = static_cast<std::uint64_t>(read.address) + read.count;
    const std::string count = std::to_string(read.count) + (read.count == 1 ? " byte" : " bytes");
    if (end > static_cast<std::uint64_t>(size))
        return "; the flash holds " + std::to_string(size) + " bytes, and the " + count + " from " +
               Hex("%04X", read.address) + " run past its end";
    return "; the " + count + " from " + Hex("%04X", read.address) + " lie within the flash of " +
           std::to_string(size) + " bytes";
}

void AddSpace(CommandTree& tree, Space space, const std::string& name, const std::string& what) {
    CLI::App* group = tree.Root().add_subcommand(name, "Read and write " + what + ", one call per register");
    // Requires exactly one subcommand, so a bare asic or sensor is a usage error.
    group->require_subcommand(1);
    // One TransferWords serves both read and write of the space, since only one of them is parsed
    // on a line.
    const auto words = tree.NewWords<TransferWords>();
    tree.Add(AddRegisterRead(group, *words, "ADDR", "1", what), [space, words](const Checking&) {
        Command command;
        command.action = CheckRegisterRead(space, *words, kRegisterSpace - 1);
        return command;
    });
    tree.Add(AddRegisterWrite(group, *words, "ADDR", what), [space, words](const Checking& checking) {
        Command command;
        command.action = CheckRegisterWrite(checking, space, *words, kRegisterSpace - 1);
        // Records that this write takes its dump from standard input.
        command.readsStandardInput = words->from == "-";
        return command;
    });
}

}  // namespace

void AddRegisterCommands(CommandTree& tree) {
    AddSpace(tree, Space::Asic, "asic", "the controller's registers");
    AddSpace(tree, Space::Sensor, "sensor", "the image sensor's registers");
}

CLI::App* AddRegisterRead(CLI::App* group, TransferWords& words, const std::string& place,
                          const std::string& defaultCount, const std::string& what, const std::string& name) {
    CLI::App* read = group->add_subcommand(name, "Read " + what + " and print them as dump text");
    read->add_option(place, words.address, place + ", hexadecimal")->required();
    read->add_option("COUNT", words.count, "How many (default " + defaultCount + ")");
    read->add_option("--expect", words.expect, "Exactly COUNT bytes: fail (exit 1) where the read differs")
        ->type_name("BYTE");
    return read;
}

CLI::App* AddRegisterWrite(CLI::App* group, TransferWords& words, const std::string& place, const std::string& what) {
    CLI::App* write = group->add_subcommand("write", "Write " + what + " from the command line or dump text");
    // Not marked required, because --from can replace ADDR and BYTEs; CheckRegisterWrite enforces
    // one form or the other.
    write->add_option(place, words.address, place + ", hexadecimal");
    write->add_option("BYTE", words.bytes, "The bytes, to " + place + " and on");
    write
        ->add_option("--from", words.from,
                     "Dump text (FILE, or - for standard input): lines of ADDR[:] and up to 16 bytes")
        ->type_name("FILE");
    write
        ->add_option("--mask", words.mask,
                     "After the BYTEs: change only these bits, of a register read first; one BYTE for all, or "
                     "one per BYTE")
        ->type_name("BYTE");
    write->add_flag("--verify", words.verify, "Read back what was written; exit 1 naming each difference");
    return write;
}

ReadRegisters CheckRegisterRead(Space space, const TransferWords& words, std::uint32_t lastRegister) {
    ReadRegisters read;
    read.space = space;
    read.address = HexArgument(PlaceWord(space), words.address, lastRegister);
    // COUNT is capped both by the space's limit and by the registers left from the address on: in
    // asic, address FFFE allows at most 2.
    const std::uint32_t most =
        std::min(space == Space::I2C ? kMostI2CBytes : kRegisterSpace, lastRegister - read.address + 1);
    if (!words.count.empty()) {
        read.count = CountArgument("COUNT", words.count, 1, most);
    } else {
        // Without COUNT, an I2C read takes kDefaultI2CCount bytes and any other space reads one
        // register.
        read.count = space == Space::I2C ? kDefaultI2CCount : 1;
    }
    if (!words.expect.empty()) {
        read.expect = CheckBytes("--expect", words.expect);
        // --expect must give exactly COUNT bytes, so that MismatchList can index both sides alike.
        if (read.expect->size() != read.count)
            throw UsageError("--expect: takes exactly COUNT (" + std::to_string(read.count) + ") bytes, not " +
                             std::to_string(read.expect->size()));
    }
    return read;
}

WriteRegisters CheckRegisterWrite(const Checking& checking, Space space, const TransferWords& words,
                                  std::uint32_t lastRegister) {
    WriteRegisters write;
    write.space = space;
    write.lastRegister = lastRegister;
    const std::string place = PlaceWord(space);
    // script is null outside a script; inside one it tells what standard input already holds.
    const ScriptState* script = checking.script;
    if (!words.from.empty()) {
        if (!words.address.empty() || !words.bytes.empty())
            throw UsageError(checking.command + ": give either " + place + " and BYTEs or --from, not both");
        if (words.from == "-" && script != nullptr && !script->inputHolds.empty())
            throw UsageError("--from -: standard input already holds " + script->inputHolds);
        if (words.from == "-") {
            // Standard input is read at check time and its blocks are kept, while a file is kept
            // by name and read again when the write runs.
            write.blocks = ReadDumpInput(lastRegister, words.from, checking.io);
        } else {
            write.from = words.from;
            // Here a file is only read as a check that it parses, and not even that when
            // WrittenEarlier holds for it.
            if (!WrittenEarlier(script, words.from)) ReadDumpInput(lastRegister, words.from, checking.io);
        }
    } else {
        if (words.address.empty())
            throw UsageError(checking.command + ": needs " + place + " and BYTEs, or --from FILE");
        if (words.bytes.empty()) throw UsageError(checking.command + ": needs at least one BYTE after " + place);
        Block block;
        block.address = HexArgument(place, words.address, lastRegister);
        block.bytes = CheckBytes("BYTE", words.bytes);
        if (space == Space::I2C && block.bytes.size() > kMostI2CBytes)
            throw UsageError("BYTE: at most 256 bytes, not " + std::to_string(block.bytes.size()));
        CheckFits(lastRegister, block, "BYTE: ");
        write.blocks.push_back(std::move(block));
    }
    // The mask is checked last, against the blocks already built.
    CheckMask(words, write);
    write.verify = words.verify;
    return write;
}

Outcome Run(const ReadRegisters& read, const std::string& command, CommandEnv& env) {
    // The I2C channel is configured first, and if that fails no register is read.
    if (!Configure(read.i2c)) return Failure(command, ConfigureFailure(*read.i2c));
    RegisterRead transfer(read.space, read.address, read.count);
    std::optional<std::uint32_t> failed;
    try {
        failed = transfer.Run(env);
    } catch (const Interrupted&) {
        // On an interruption the bytes read so far are still printed, unless output itself has
        // failed, and they are rethrown with their fields.
        const std::vector<std::uint8_t> bytes = transfer.Bytes();
        if (!env.OutputFailed()) PrintDump(bytes, read.address, env);
        throw Interrupted{{}, ReadFields(read.address, bytes)};
    }
    const std::vector<std::uint8_t> bytes = transfer.Bytes();
    PrintDump(bytes, read.address, env);
    Outcome outcome;
    // A failed read keeps the bytes that came before it in its fields, and a flash dump adds
    // whether it ran past the flash's end.
    if (failed)
        outcome = Failure(command, "reading " + Place(read.space, *failed, read.slave) + " failed" +
                                       (read.space == Space::Flash ? DumpReach(read) : ""));
    outcome.fields = ReadFields(read.address, bytes);
    // A failed read is never compared with --expect.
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
        // The --from file is read again when the write runs, and a bad file fails the command
        // before the channel is configured or any register written.
        if (!write.from.empty()) loaded = ReadDumpInput(write.lastRegister, write.from, env.io);
    } catch (const InputError& error) {
        return Failure(command, error.what());
    }
    if (!Configure(write.i2c)) return Failure(command, ConfigureFailure(*write.i2c));
    std::size_t written = 0;
    WrittenRanges ranges;
    Json mismatches = Json::array();
    // Blocks come from the file when --from names one; otherwise they are those built at check
    // time, from BYTEs or standard input.
    for (const Block& block : write.from.empty() ? write.blocks : loaded) {
        BlockWrite transfer(write, block);
        std::optional<std::string> failed;
        try {
            failed = transfer.Write(env);
            // Read-back runs only after a successful write of the block, and each block is written
            // and verified before the next one starts.
            if (!failed && write.verify) failed = transfer.ReadBack(env);
        } catch (const Interrupted&) {
            // The ranges include the part of this block done before the interruption.
            ranges.Add(block.address, transfer.Done());
            throw Interrupted{ranges.Text()};
        }
        ranges.Add(block.address, transfer.Done());
        // A failure stops at this block, and the message ends with every range written, this
        // block's part included.
        if (failed) return Failure(command, *failed + ranges.Suffix());
        // Mismatches do not stop the write; they are gathered over all blocks and reported
        // together after the last.
        for (const Json& mismatch : transfer.Mismatches()) mismatches.push_back(mismatch);
        written += block.bytes.size();
    }
    if (!mismatches.empty()) {
        Outcome outcome =
            Failure(command, "read back different: " + DifferenceText(mismatches, "wrote", "written", "read", "read"));
        outcome.fields["mismatches"] = mismatches;
        return outcome;
    }
    // Only a write that fully succeeds reports its count, e.g. "wrote 2 bytes, read back equal"
    // with --verify.
    env.Inform(command + ": wrote " + std::to_string(written) + (written == 1 ? " byte" : " bytes") +
                   (write.verify ? ", read back equal" : ""));
    return {};
}

}  // namespace vnxcam
