/*
 * Defines the i2c subcommands (config, read, write and scan), checks their options into actions,
 * and runs config and scan through the camera library. A transfer with its own --slave and --param
 * stores that configuration in ScriptState. A config line does the same, so later script lines
 * without those options use the last one stored. Outside a script, every read and write must give
 * both options. The configuration in force also bounds the register addresses a transfer may use.
 * A scan configures each address in turn and then restores the script's configuration, if it has
 * one.
 */
#include "cli/commands/i2c.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "cli/camera/camera.h"
#include "cli/commands/command_tree.h"
#include "cli/commands/registers.h"
#include "cli/commands/usage_error.h"
#include "cli/engines/register_transfers.h"
#include "cli/files/dump_input.h"
#include "cli/files/numbers.h"
#include "cli/output/hex.h"

namespace vnxcam {
namespace {

constexpr std::uint32_t kLargestBusSlave = 0xFF;
constexpr std::uint32_t kLargestSevenBit = 0x7F;
// Largest --page; CheckEepromPage also requires a power of two.
constexpr std::uint32_t kLargestEepromPage = 256;
// Upper bound for --write-time, in milliseconds.
constexpr std::uint32_t kLongestWriteTime = 1000;
constexpr std::uint32_t kDefaultWriteTime = 5;  // a 24Cxx part's write cycle
constexpr std::uint16_t kScanParam = 1;         // one register-address byte

// A single instance, shared by all i2c subcommands, holds each option's raw text; empty means the
// option was not given.
struct I2CWords {
    TransferWords transfer;
    std::string slave, param, page, writeTime, first, last;
    bool anySlave = false;
};

// A slave as checked, and what looks wrong with it but may be meant.
struct CheckedSlave {
    std::uint16_t slave = 0;
    std::vector<std::string> warnings;
};

// A slave as the 8-bit bus address, any 16-bit value with --any-slave; an
// odd one, which looks like a 7-bit address, is warned of.
CheckedSlave CheckSlave(const std::string& name, const I2CWords& words) {
    // Values from 100 to FFFF without --any-slave get this specific message instead of
    // HexArgument's plain range error; larger values fall through to HexArgument.
    const auto parsed = ParseHexText(words.slave);
    if (parsed && *parsed > kLargestBusSlave && *parsed <= 0xFFFF && !words.anySlave)
        throw UsageError(name + ": " + words.slave +
                         " is above FF: vnxcam takes the 8-bit bus address (the 7-bit address shifted left); give "
                         "--any-slave to pass any 16-bit value to the library");
    CheckedSlave checked;
    checked.slave =
        static_cast<std::uint16_t>(HexArgument(name, words.slave, words.anySlave ? 0xFFFF : kLargestBusSlave));
    const std::uint16_t slave = checked.slave;
    // Only 8-bit values are checked. For example, 21 is warned of because as a 7-bit address it is
    // 42 on the bus: (0x21 << 1) & 0xFF = 0x42.
    if (slave % 2 != 0 && slave <= kLargestBusSlave)
        checked.warnings.push_back(name + " " + RegisterText(slave, 0xFF) +
                                   " is odd, as a 7-bit address may be: vnxcam takes the 8-bit bus address, the "
                                   "7-bit one shifted left (" +
                                   RegisterText(slave, 0xFF) + " as a 7-bit address is " +
                                   RegisterText((slave << 1) & 0xFF, 0xFF) + ")");
    return checked;
}

// The configuration a transfer makes first, if it has its own (--slave and
// --param), and the warnings of its slave.
struct TransferSetup {
    std::optional<I2CSetup> setup;
    std::vector<std::string> warnings;
};

TransferSetup CheckTransferSetup(const Checking& checking, const I2CWords& words) {
    const bool hasSlave = !words.slave.empty(), hasParam = !words.param.empty();
    // A configuration needs both values, so giving one alone is refused.
    if (hasSlave != hasParam) throw UsageError(checking.command + ": --slave and --param go together");
    if (hasSlave) {
        CheckedSlave slave = CheckSlave("--slave", words);
        const auto param = static_cast<std::uint16_t>(HexArgument("--param", words.param, 0xFFFF));
        return {I2CSetup{slave.slave, param}, std::move(slave.warnings)};
    }
    // Without a script there is no earlier line whose configuration could apply.
    if (checking.script == nullptr)
        throw UsageError(checking.command +
                         ": needs --slave and --param (the library keeps no I2C configuration from one "
                         "vnxcam to the next)");
    if (!checking.script->i2c)
        throw UsageError(checking.command + ": needs --slave and --param, or an i2c config line before it");
    // No setup of its own: the transfer relies on script->i2c, which the check above guarantees
    // exists.
    return {};
}

// The configuration in force for a transfer: its own, or a script's.
I2CSetup I2CInForce(const TransferSetup& transfer, const ScriptState* script) {
    // Precondition: either the transfer has its own setup or the script holds one, as
    // CheckTransferSetup ensures.
    return transfer.setup ? *transfer.setup : *script->i2c;
}

// The highest register address that the register-address width allows
// (parameter 0 or 1: one byte).
std::uint32_t LastI2CRegister(const I2CSetup& setup) { return setup.param <= 1 ? 0xFF : 0xFFFF; }

void CheckEepromPage(const I2CWords& words, WriteRegisters& write) {
    if (!words.page.empty()) {
        // The power-of-two test clears the lowest set bit. For example, 64 & 63 = 0 is accepted,
        // while 48 & 47 = 32 is refused.
        write.page = CountArgument("--page", words.page, 1, kLargestEepromPage);
        if ((write.page & (write.page - 1)) != 0)
            throw UsageError("--page: " + std::to_string(write.page) + " is not a power of two from 1 to 256");
        // A page implies the default write cycle. An explicit --write-time is checked afterwards,
        // so it overrides this default.
        write.writeTime = kDefaultWriteTime;
    }
    if (!words.writeTime.empty())
        write.writeTime = CountArgument("--write-time", words.writeTime, 0, kLongestWriteTime);
}

// A transfer's own configuration stays in force for the lines after it.
void KeepI2CSetup(const std::optional<I2CSetup>& setup, const Checking& checking) {
    if (checking.script != nullptr && setup) checking.script->i2c = setup;
}

Command CheckI2CRead(const Checking& checking, const I2CWords& words) {
    TransferSetup transfer = CheckTransferSetup(checking, words);
    const I2CSetup inForce = I2CInForce(transfer, checking.script);
    // The register-address limit comes from the configuration in force, whether the transfer's own
    // or the script's.
    ReadRegisters read = CheckRegisterRead(Space::I2C, words.transfer, LastI2CRegister(inForce));
    // The request carries a setup only when the transfer gave its own. The slave always comes from
    // the configuration in force.
    read.i2c = transfer.setup;
    read.slave = inForce.slave;
    KeepI2CSetup(read.i2c, checking);
    Command command;
    command.action = read;
    command.warnings = std::move(transfer.warnings);
    return command;
}

Command CheckI2CWrite(const Checking& checking, const I2CWords& words) {
    TransferSetup transfer = CheckTransferSetup(checking, words);
    const I2CSetup inForce = I2CInForce(transfer, checking.script);
    WriteRegisters write = CheckRegisterWrite(checking, Space::I2C, words.transfer, LastI2CRegister(inForce));
    CheckEepromPage(words, write);
    write.i2c = transfer.setup;
    write.slave = inForce.slave;
    KeepI2CSetup(write.i2c, checking);
    Command command;
    command.action = write;
    command.readsStandardInput = words.transfer.from == "-";
    command.warnings = std::move(transfer.warnings);
    return command;
}

Command CheckI2CConfig(const Checking& checking, const I2CWords& words) {
    CheckedSlave slave = CheckSlave("SLAVE", words);
    // PARAM accepts any 16-bit value; LastI2CRegister reads 0 and 1 as a one-byte register
    // address.
    const I2CSetup setup{slave.slave, static_cast<std::uint16_t>(HexArgument("PARAM", words.param, 0xFFFF))};
    KeepI2CSetup(setup, checking);
    Command command;
    command.action = ConfigureI2C{setup};
    command.warnings = std::move(slave.warnings);
    return command;
}

Command CheckI2CScan(const Checking& checking, const I2CWords& words) {
    ScanI2C scan;
    // Scanning reconfigures the channel for every address, so a script's configuration is kept
    // here to be restored. Outside a script there is nothing to restore.
    scan.restore = checking.script != nullptr ? checking.script->i2c : std::nullopt;
    if (!words.first.empty())
        scan.first = static_cast<std::uint8_t>(HexArgument("--first", words.first, kLargestSevenBit));
    if (!words.last.empty()) scan.last = static_cast<std::uint8_t>(HexArgument("--last", words.last, kLargestSevenBit));
    // An empty range is refused instead of scanning nothing.
    if (scan.first > scan.last)
        throw UsageError("--last: " + RegisterText(scan.last, 0xFF) + " comes before --first, " +
                         RegisterText(scan.first, 0xFF));
    Command command;
    command.action = scan;
    command.danger = "Read from every I2C slave address (reading from a device that is not known can upset it) of";
    return command;
}

void AddAnySlave(CLI::App* command, I2CWords& words) {
    command->add_flag("--any-slave", words.anySlave,
                      "Pass a SLAVE above FF to the library as it stands (any 16-bit value)");
}

void AddI2CSetup(CLI::App* command, I2CWords& words) {
    command
        ->add_option("--slave", words.slave, "Slave bus address, 8-bit: the 7-bit address shifted left (0 to FF)")
        ->type_name("SLAVE");
    command->add_option("--param", words.param, "I2C parameter: register-address width in bytes")->type_name("PARAM");
    AddAnySlave(command, words);
}

CLI::App* AddI2CConfig(CLI::App* group, I2CWords& words) {
    CLI::App* config = group->add_subcommand("config", "Configure the channel: slave address and parameter");
    config
        ->add_option("SLAVE", words.slave,
                     "Slave bus address, 8-bit (the 7-bit address shifted left), hexadecimal, 0 to FF")
        ->required();
    config->add_option("PARAM", words.param, "Parameter, hexadecimal")->required();
    AddAnySlave(config, words);
    config->footer(kNoLastingEffect);
    return config;
}

CLI::App* AddI2CWrite(CLI::App* group, I2CWords& words, const std::string& together) {
    CLI::App* write = AddRegisterWrite(group, words.transfer, "REG", "bytes to the I2C slave");
    AddI2CSetup(write, words);
    write->add_option("--page", words.page, "EEPROM page, a power of two from 1 to 256: no call crosses a page")
        ->type_name("N");
    write
        ->add_option("--write-time", words.writeTime,
                     "Milliseconds waited after each call, 0 to 1000 (default 5 with --page, else 0)")
        ->type_name("MS");
    write->footer(together +
                  " An EEPROM wraps a write that crosses its page to the page's start: give its page with --page.");
    return write;
}

CLI::App* AddI2CScan(CLI::App* group, I2CWords& words) {
    CLI::App* scan = group->add_subcommand(
        "scan",
        "Find the slaves that answer: a 1-byte read at register 0 from each 7-bit address of 08 to 77 (8-bit 10 "
        "to EE). Needs --yes.");
    scan->add_option("--first", words.first, "The first 7-bit address scanned, 0 to 7F (default 08)")
        ->type_name("ADDR7");
    scan->add_option("--last", words.last, "The last 7-bit address scanned, 0 to 7F (default 77)")
        ->type_name("ADDR7");
    scan->footer(
        "The grid shows each slave that answered by its 7-bit address; --slave takes the 8-bit form, twice it.\n"
        "Reading from a device that is not known can upset it. In a script the I2C configuration of the lines "
        "before is restored afterwards.");
    return scan;
}

// The 7-bit address grid of 16 columns, each address that answered shown in
// its cell, -- for one that did not, blanks where none was tried.
std::string ScanGrid(const ScanI2C& scan, const std::vector<std::uint16_t>& answered) {
    std::string grid = "7-bit addresses; --slave takes the 8-bit form, twice the address\r\n"
                       "     0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\r\n";
    // Eight rows of 16 columns cover the 7-bit addresses 00 to 7F.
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

}  // namespace

void AddI2CCommands(CommandTree& tree) {
    CLI::App* group =
        tree.Root().add_subcommand("i2c", "The raw I2C channel, in calls of at most 8 bytes at REG, REG+8, ...");
    group->require_subcommand(1);
    const auto words = tree.NewWords<I2CWords>();
    tree.Add(AddI2CConfig(group, *words), [words](const Checking& checking) { return CheckI2CConfig(checking, *words); });
    const std::string together = "Outside a script --slave and --param are needed, together.";
    // The read comes from the shared register read, and the I2C configuration options are added to
    // it next.
    CLI::App* read = AddRegisterRead(group, words->transfer, "REG", "8", "bytes of the I2C slave")->footer(together);
    AddI2CSetup(read, *words);
    tree.Add(read, [words](const Checking& checking) { return CheckI2CRead(checking, *words); });
    tree.Add(AddI2CWrite(group, *words, together), [words](const Checking& checking) { return CheckI2CWrite(checking, *words); });
    tree.Add(AddI2CScan(group, *words), [words](const Checking& checking) { return CheckI2CScan(checking, *words); });
}

Outcome Run(const ConfigureI2C& config, const std::string& command, CommandEnv& env) {
    if (!camera::ConfigureI2C(config.setup.slave, config.setup.param))
        return Failure(command, ConfigureFailure(config.setup));
    env.Inform(command + ": slave " + Hex("%X", config.setup.slave) + ", parameter " +
                   Hex("%X", config.setup.param));
    return {};
}

Outcome Run(const ScanI2C& scan, const std::string& command, CommandEnv& env) {
    std::vector<std::uint16_t> answered;
    Outcome outcome;
    // Each 7-bit address becomes its 8-bit form, and the loop steps by 2. The highest, 7F, gives
    // FE, so the uint16_t loop ends at 100 without wrapping.
    const std::uint16_t firstSlave = scan.first << 1, lastSlave = scan.last << 1;
    for (std::uint16_t slave = firstSlave; slave <= lastSlave; slave += 2) {
        env.StopIfInterrupted();
        // A configure failure ends the scan, but the restore below still runs.
        if (!camera::ConfigureI2C(slave, kScanParam)) {
            outcome = Failure(command, ConfigureFailure({slave, kScanParam}));
            break;
        }
        std::uint8_t byte = 0;
        // A slave counts as answering when a one-byte read at register 0 succeeds.
        if (camera::ReadI2C(0, 1, &byte)) answered.push_back(slave);
    }
    if (scan.restore && !Configure(scan.restore)) {
        const std::string restoring = "restoring the I2C configuration: " + ConfigureFailure(*scan.restore);
        // A restore failure becomes the error if the scan itself succeeded; otherwise it is
        // appended to the scan's error.
        if (outcome.ok) outcome = Failure(command, restoring);
        else outcome.error += "; " + restoring;
    }
    if (!outcome.ok) return outcome;
    env.Print(ScanGrid(scan, answered));
    std::string list;
    for (std::uint16_t slave : answered) list += (list.empty() ? "" : " ") + Hex("%02X", slave);
    // For example, the range 08 to 77 gives 0x77 - 0x08 + 1 = 112 addresses.
    const std::size_t tried = scan.last - scan.first + 1u;
    env.Inform(command + ": " + std::to_string(answered.size()) + " of " + std::to_string(tried) +
                   " addresses answered" + (list.empty() ? "" : " (8-bit: " + list + ")") +
                   (tried > 1 && answered.size() == tried
                        ? "; every one answering suggests a library that reports a read done without an acknowledge"
                        : ""));
    outcome.fields["slaves"] = answered;
    return outcome;
}

}  // namespace vnxcam
