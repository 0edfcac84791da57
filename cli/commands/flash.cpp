/*
 * Defines the flash subcommands (size, protect, erase, read, write, verify, dump and poke) and
 * turns their parsed options into a Command, whose action is the flash request to run. One
 * FlashWords holds the raw option text for every subcommand, and each Check function parses only
 * its own fields. Those functions throw UsageError on missing or clashing options. They also
 * record in ScriptState what later script lines must respect: standard input already taken, or a
 * flash size already set. The danger phrases they build end in "of". Only size and protect are run
 * here, through direct calls to the camera library.
 */
#include "cli/commands/flash.h"

#include <CLI/CLI.hpp>

#include <map>
#include <memory>
#include <vector>

#include "cli/camera/camera.h"
#include "cli/commands/command_tree.h"
#include "cli/commands/registers.h"
#include "cli/commands/usage_error.h"
#include "cli/engines/flash_access.h"
#include "cli/files/flash_layout.h"
#include "cli/files/input_file.h"
#include "cli/files/numbers.h"
#include "device/functions.h"

namespace vnxcam {
namespace {

// Upper bound for --at, --length and the dump and poke addresses: the largest positive 32-bit
// signed value.
constexpr std::uint32_t kLargestFlashAddress = 0x7FFFFFFF;
// Upper bound for --block, equal to the most bytes one library flash call takes.
constexpr auto kMostFlashBlock = static_cast<std::uint32_t>(vnx::kFlashCallBytes);

// A single instance, created in AddFlashCommands, is shared by every flash subcommand. Each string
// keeps an option's text until its check parses it, and an empty string means the option was not
// given.
struct FlashWords {
    TransferWords transfer;  // dump and poke
    std::string size, sizeExpect, state;
    std::string file, at, length, erase, block, backup, layout;
    std::vector<std::string> include;
    bool noVerify = false, noBackup = false, raw = false, dryRun = false;
};

// An input checked now and read again when its line runs, unless an earlier
// line writes it (then nothing is read); standard input is read now, once.
std::vector<std::uint8_t> CheckFlashImage(const std::string& file, const Checking& checking) {
    // The check reads the file now only to make sure it can be read and to get its size. A file
    // that an earlier script line writes does not exist yet, so the check returns no bytes for it.
    ScriptState* script = checking.script;
    if (file != "-") return WrittenEarlier(script, file) ? std::vector<std::uint8_t>{} : ReadImage(file, checking.io);
    // Standard input can feed only one line of a script; inputHolds names what already took it.
    if (script != nullptr && !script->inputHolds.empty())
        throw UsageError(checking.command + ": FILE -: standard input already holds " + script->inputHolds);
    std::vector<std::uint8_t> image = ReadImage(file, checking.io);
    if (script != nullptr) script->inputHolds = "the image of line " + std::to_string(script->line);
    return image;
}

std::uint32_t CheckFlashAt(const FlashWords& words) {
    // An absent --at means address 0.
    return words.at.empty() ? 0 : HexArgument("--at", words.at, kLargestFlashAddress);
}

// --layout and --include: the regions included, from the layout file.
std::optional<FlashRegions> CheckFlashLayout(const FlashWords& words, Io& io) {
    if (words.layout.empty() && words.include.empty()) return std::nullopt;
    if (words.layout.empty()) throw UsageError("--include: needs --layout, the file that names the regions");
    if (words.include.empty()) throw UsageError("--layout: needs --include NAME[:FILE], the regions to take");
    // The layout fixes each region's start and end, so a separate start or length would contradict
    // it.
    if (!words.at.empty()) throw UsageError("--at and --layout exclude each other: the layout places the regions");
    if (!words.length.empty()) throw UsageError("--length and --layout exclude each other");
    if (words.layout == "-") throw UsageError("--layout: FILE cannot be standard input");
    std::string problem;
    const auto text = ReadInput(words.layout, io, problem);
    if (!text) throw UsageError(problem);
    // The byte order mark is stripped before parsing; IncludeRegions then keeps only the regions
    // named by --include, each with its optional own file.
    FlashRegions regions =
        IncludeRegions(words.layout, ParseLayout(words.layout, WithoutByteOrderMark(*text)), words.include);
    for (const IncludedRegion& one : regions.included)
        if (one.file == "-")
            throw UsageError("--include " + one.region.name + ":-: a region's FILE cannot be standard input");
    return regions;
}

// The image FILE of a write or verify with regions: needed unless every
// region has its own file, which is read and checked now (unless an
// earlier line writes it).
void CheckRegionSources(const FlashRegions& regions, const std::string& file, const std::vector<std::uint8_t>& image,
                        const Checking& checking) {
    // Exactly one source is allowed: FILE only when some region lacks its own file, and no FILE
    // when every region has one.
    if (file.empty() && !regions.AllHaveFiles())
        throw UsageError(checking.command + ": FILE is required: a region without a file of its own comes from it");
    if (!file.empty() && regions.AllHaveFiles())
        throw UsageError(checking.command + ": every region has its own file; leave FILE out");
    // The image's size is checked against the regions only when its bytes were read: standard
    // input, or a file no earlier line writes (CheckFlashImage returns no bytes for such a file).
    if (!file.empty() && (file == "-" || !WrittenEarlier(checking.script, file)))
        regions.CheckImageReaches(file, image.size());
    // Each region file is read whole here just to compare its size with its region, unless an
    // earlier line writes it.
    for (const IncludedRegion& one : regions.included)
        if (!one.file.empty() && !WrittenEarlier(checking.script, one.file))
            regions.CheckRegionFile(one, ReadImage(one.file, checking.io).size());
}

Command CheckFlashRead(const Checking& checking, const FlashWords& words) {
    FlashRead read;
    read.file = words.file;
    read.at = CheckFlashAt(words);
    if (!words.length.empty()) read.length = CountArgument("--length", words.length, 1, kLargestFlashAddress);
    read.regions = CheckFlashLayout(words, checking.io);
    // When every region names its own output, FILE has nothing left to receive.
    const bool ownFiles = read.regions && read.regions->AllHaveFiles();
    if (read.file.empty() && !ownFiles) throw UsageError("FILE is required");
    if (!read.file.empty() && ownFiles) throw UsageError("flash read: every region has its own file; leave FILE out");
    const ScriptState* script = checking.script;
    // When a script's requests come from standard input, the answers go to standard output, so the
    // image cannot go there too.
    if (read.file == "-" && script != nullptr && script->inputHolds == "the requests")
        throw UsageError("flash read: FILE - (standard output) holds the answers to the requests; name a file");
    // Both --devices and --json write their own output, which an image on standard output would
    // mix with.
    if (read.file == "-" && (checking.options.devices || checking.options.json))
        throw UsageError("flash read: FILE - (standard output) goes with neither --devices nor --json");
    std::vector<std::string> replaced;
    // Gathers the names of existing files that the read would replace, as CheckReadOutput reports
    // them for each destination.
    const auto output = [&](const std::string& name, const std::string& file) {
        for (std::string& one : CheckReadOutput(name, file, checking)) replaced.push_back(std::move(one));
    };
    if (!read.file.empty() && read.file != "-") output("FILE", read.file);
    if (read.regions) {
        // Each output file maps to the option that writes it, so that two destinations naming one
        // file are refused. FILE is entered first, so a region naming the same file is reported
        // against FILE.
        std::map<std::string, std::string> outputs;  // file, by whom
        if (!read.file.empty()) outputs[read.file] = "FILE";
        for (const IncludedRegion& one : read.regions->included) {
            if (one.file.empty()) continue;
            const std::string name = "--include " + one.region.name;
            if (!outputs.emplace(one.file, name).second)
                throw UsageError(name + ": " + one.file + " is also written by " + outputs[one.file]);
            output(name, one.file);
        }
    }
    Command command;
    command.action = read;
    // For example, replacing a.bin and b.bin gives "Replace the existing a.bin, b.bin with the
    // flash of"; when nothing is replaced the danger stays empty.
    for (const std::string& file : replaced)
        command.danger += (command.danger.empty() ? "Replace the existing " : ", ") + file;
    if (!command.danger.empty()) command.danger += " with the flash of";
    return command;
}

// A write or verify with its image and where it goes: FILE at --at, or
// the regions of --layout. The image stays in the request only from
// standard input, which cannot be read again.
template <typename Request>
Request CheckImageRequest(const Checking& checking, const FlashWords& words) {
    Request request;
    request.file = words.file;
    std::vector<std::uint8_t> image;
    // The image is read before the layout is checked, because CheckRegionSources needs its size.
    if (!words.file.empty()) image = CheckFlashImage(words.file, checking);
    request.at = CheckFlashAt(words);
    request.regions = CheckFlashLayout(words, checking.io);
    if (request.regions) CheckRegionSources(*request.regions, words.file, image, checking);
    if (!request.regions && words.file.empty()) throw UsageError("FILE is required");
    // A named file is read again when the line runs, so only the bytes from standard input are
    // kept in the request.
    if (words.file == "-") request.image = std::move(image);
    return request;
}

EraseMode CheckEraseMode(const std::string& word) {
    if (word == "always") return EraseMode::Always;
    if (word == "never") return EraseMode::Never;
    // Both an empty word and "auto" fall through to Auto; anything else is refused.
    if (!word.empty() && word != "auto") throw UsageError("--erase: '" + word + "' is none of auto, always and never");
    return EraseMode::Auto;
}

Command CheckFlashWrite(const Checking& checking, const FlashWords& words) {
    FlashWrite write = CheckImageRequest<FlashWrite>(checking, words);
    write.erase = CheckEraseMode(words.erase);
    if (!words.block.empty()) write.block = CountArgument("--block", words.block, 1, kMostFlashBlock);
    write.verify = !words.noVerify;
    write.dryRun = words.dryRun;
    if (!words.backup.empty()) {
        write.backup = words.backup;
        CheckBackup(words.backup, checking);
    }
    // Once a script has set a flash size, an erase covers the whole chip but the backup covers
    // only the set size, so only --erase never is accepted.
    if (checking.script != nullptr && checking.script->flashSizeSet && write.erase != EraseMode::Never)
        throw UsageError(
            "flash write: after flash size in this script, an erase would take the whole chip but the "
            "backup only what the size covers; give --erase never");
    Command command;
    command.readsStandardInput = words.file == "-";
    std::string what = words.file == "-" ? "the image from standard input" : words.file;
    // With regions, the danger names the regions and the layout instead of the image source.
    if (write.regions) what = "the regions " + write.regions->Names() + " of " + write.regions->layout;
    // A dry run changes nothing, so it carries no danger.
    if (!words.dryRun) command.danger = "Write " + what + " into the flash of";
    command.action = std::move(write);
    return command;
}

Command CheckFlashVerify(const Checking& checking, const FlashWords& words) {
    Command command;
    command.readsStandardInput = words.file == "-";
    command.action = CheckImageRequest<FlashVerify>(checking, words);
    return command;
}

Command CheckFlashErase(const Checking& checking, const FlashWords& words) {
    FlashErase erase;
    // Raw is the library's erase call alone, so any backup option conflicts with it and backUp is
    // forced off.
    if (words.raw) {
        if (!words.backup.empty() || words.noBackup)
            throw UsageError("flash erase: --raw makes no backup; leave out --backup and --no-backup");
        erase.raw = true;
        erase.backUp = false;
    } else {
        // Outside raw mode a backup is made unless --no-backup is given; --backup only chooses its
        // path.
        erase.backUp = !words.noBackup;
        if (!words.backup.empty()) {
            if (words.noBackup) throw UsageError("flash erase: --backup and --no-backup exclude each other");
            erase.backup = words.backup;
            CheckBackup(words.backup, checking);
        }
        // This is the same rule as for write: after a flash size is set in the script, the backup
        // would cover less than the erase does.
        if (checking.script != nullptr && checking.script->flashSizeSet && erase.backUp)
            throw UsageError(
                "flash erase: after flash size in this script, the erase takes the whole chip but the backup only "
                "what the size covers; give --no-backup");
    }
    Command command;
    command.action = erase;
    command.danger = "Erase the whole flash of";
    return command;
}

Command CheckFlashSize(const Checking& checking, const FlashWords& words) {
    FlashSize size;
    if (!words.size.empty() && !words.sizeExpect.empty())
        throw UsageError("flash size: SIZE sets the size and --expect checks the size read; give one");
    // The upper bound 0x7FFFFFFF fits in an int32_t, so the cast keeps the value.
    if (!words.size.empty()) size.size = static_cast<std::int32_t>(CountArgument("SIZE", words.size, 1, 0x7FFFFFFF));
    if (!words.sizeExpect.empty()) size.expect = CountArgument("--expect", words.sizeExpect, 1, 0x7FFFFFFF);
    // Only setting a size marks the script; a plain read or --expect leaves later erases and
    // writes unaffected.
    if (checking.script != nullptr && size.size) checking.script->flashSizeSet = true;
    Command command;
    command.action = size;
    return command;
}

Command CheckFlashProtect(const FlashWords& words) {
    if (words.state != "on" && words.state != "off")
        throw UsageError("STATE: '" + words.state + "' is neither on nor off");
    Command command;
    command.action = FlashProtect{words.state == "on"};
    return command;
}

Command CheckFlashPoke(const Checking& checking, const FlashWords& words) {
    const WriteRegisters poke = CheckRegisterWrite(checking, Space::Flash, words.transfer, kLargestFlashAddress);
    // The danger gives the byte count and address of the first block that CheckRegisterWrite
    // returned.
    const std::size_t count = poke.blocks[0].bytes.size();
    Command command;
    command.danger = "Write " + std::to_string(count) + (count == 1 ? " byte" : " bytes") + " at " +
                     RegisterText(poke.blocks[0].address, poke.lastRegister) + " into the flash of";
    command.action = poke;
    return command;
}

void AddFlashAt(CLI::App* command, FlashWords& words) {
    command->add_option("--at", words.at, "Flash address, hexadecimal (default 0)")->type_name("ADDR");
}

void AddFlashBackup(CLI::App* command, FlashWords& words) {
    command
        ->add_option("--backup", words.backup,
                     "Where the whole flash is saved first, a new file (default "
                     "vnxcam-dev<D>-<YYYYMMDD-HHMMSS>.bin)")
        ->type_name("PATH");
}

void AddFlashRegions(CLI::App* command, FlashWords& words, const std::string& how) {
    command
        ->add_option("--layout", words.layout,
                     "The flash's regions, a line each: START:END NAME, hexadecimal, END inclusive")
        ->type_name("FILE");
    command->add_option("--include", words.include, "Only the region NAME (with --layout): " + how)
        ->type_name("NAME[:FILE]");
}

CLI::App* AddFlashSize(CLI::App* group, FlashWords& words) {
    CLI::App* size = group->add_subcommand("size", "Print the flash size, or set it to SIZE bytes");
    size->add_option("SIZE", words.size, "Bytes");
    size->add_option("--expect", words.sizeExpect, "The size read must be N bytes: fail (exit 1) when it differs")
        ->type_name("N");
    size->footer(std::string("Setting a size: ") + kNoLastingEffect);
    return size;
}

CLI::App* AddFlashProtect(CLI::App* group, FlashWords& words) {
    CLI::App* protect = group->add_subcommand("protect", "Switch the write protection on or off");
    protect->add_option("STATE", words.state, "on or off")->required();
    protect->footer(kNoLastingEffect);
    return protect;
}

CLI::App* AddFlashErase(CLI::App* group, FlashWords& words) {
    CLI::App* erase = group->add_subcommand(
        "erase", "Erase the whole flash: back up, protection off, erase, protection on again. Needs --yes.");
    AddFlashBackup(erase, words);
    erase->add_flag("--no-backup", words.noBackup, "Erase without saving the flash first");
    erase->add_flag("--raw", words.raw,
                    "The library's erase call alone: no backup, and the protection as it stands (flash protect "
                    "off first)");
    return erase;
}

const char* const kFilePerDevice = "With --devices, FILE and PATH must hold {D}, which becomes the device index.";

CLI::App* AddFlashRead(CLI::App* group, FlashWords& words) {
    CLI::App* read = group->add_subcommand(
        "read", "Read the flash into FILE (- for standard output), in calls of at most 512 bytes; print its CRC-32");
    read->add_option("FILE", words.file,
                     "The image file (- for standard output): written through a temporary, renamed at the end");
    AddFlashAt(read, words);
    read->add_option("--length", words.length, "Bytes (default: up to the flash size)")->type_name("N");
    AddFlashRegions(read, words, "into FILE at their places (the rest FF), or each into its own FILE");
    read->footer(std::string("An existing FILE is replaced only with --yes. FILE is left out when every region "
                             "has its own file. ") +
                 kFilePerDevice);
    return read;
}

CLI::App* AddFlashWrite(CLI::App* group, FlashWords& words) {
    CLI::App* write = group->add_subcommand(
        "write", "Write FILE into the flash: back up, merge, erase where needed, write, verify, protect again");
    write->add_option("FILE", words.file, "The image file, or - for standard input (then --yes is needed)");
    AddFlashAt(write, words);
    AddFlashRegions(write, words, "from FILE at their places, or each from its own FILE of the region's size");
    write->add_option("--erase", words.erase, "auto (default: only when a byte needs a bit set), always or never")
        ->type_name("auto|always|never");
    write->add_option("--block", words.block, "Write block, 1 to 512 bytes (default 64)")->type_name("N");
    write->add_flag("--no-verify", words.noVerify, "Do not read back what was written");
    AddFlashBackup(write, words);
    write->add_flag("--dry-run", words.dryRun, "Read the flash and print the plan; change nothing");
    write->footer(std::string("Needs --yes. With --layout every byte outside the regions keeps what the "
                              "module holds, also across an erase. On a failure the message says what the module "
                              "holds and where the backup is: flash write BACKUP --yes restores it. ") +
                  kFilePerDevice);
    return write;
}

CLI::App* AddFlashVerify(CLI::App* group, FlashWords& words) {
    CLI::App* verify = group->add_subcommand("verify", "Compare FILE with the flash at ADDR");
    verify->add_option("FILE", words.file, "The image file, or - for standard input");
    AddFlashAt(verify, words);
    AddFlashRegions(verify, words, "from FILE at their places, or each from its own FILE");
    return verify;
}

// The flash's bytes as the console reads and writes them: the library's
// calls alone, without a size read, backup, erase or protection switch.
CLI::App* AddFlashPoke(CLI::App* group, FlashWords& words) {
    CLI::App* poke = group->add_subcommand(
        "poke", "Write the BYTEs into the flash at ADDR, in calls of at most 512 bytes. Needs --yes.");
    poke->add_option("ADDR", words.transfer.address, "ADDR, hexadecimal")->required();
    poke->add_option("BYTE", words.transfer.bytes, "The bytes, to ADDR and on")->required();
    poke->footer(
        "Only the writes: no backup, no erase, and the protection as it stands (flash protect off first). A byte "
        "whose bits the flash cannot set without an erase may not take.");
    return poke;
}

}  // namespace

void AddFlashCommands(CommandTree& tree) {
    CLI::App* group = tree.Root().add_subcommand("flash", "The camera module's flash memory");
    group->require_subcommand(1);
    // The lambdas capture words by value, so each check reads the options parsed when its
    // subcommand runs.
    const auto words = tree.NewWords<FlashWords>();
    const auto add = [&](CLI::App* command, Command (*check)(const Checking&, const FlashWords&)) {
        tree.Add(command, [words, check](const Checking& checking) { return check(checking, *words); });
    };
    add(AddFlashSize(group, *words), CheckFlashSize);
    // The protect check needs no Checking, so it gets its own lambda instead of going through add.
    tree.Add(AddFlashProtect(group, *words), [words](const Checking&) { return CheckFlashProtect(*words); });
    add(AddFlashErase(group, *words), CheckFlashErase);
    add(AddFlashRead(group, *words), CheckFlashRead);
    add(AddFlashWrite(group, *words), CheckFlashWrite);
    add(AddFlashVerify(group, *words), CheckFlashVerify);
    // dump reuses the shared register read, bound to the same transfer words as poke, and is
    // limited to kLargestFlashAddress.
    CLI::App* dump = AddRegisterRead(group, words->transfer, "ADDR", "1", "bytes of the flash, in calls of at most 512,",
                                     "dump");
    dump->footer("Only the reads: no flash size is read first.");
    tree.Add(dump, [words](const Checking&) {
        Command command;
        command.action = CheckRegisterRead(Space::Flash, words->transfer, kLargestFlashAddress);
        return command;
    });
    add(AddFlashPoke(group, *words), CheckFlashPoke);
}

Outcome Run(const FlashSize& size, const std::string& command, CommandEnv& env) {
    Outcome outcome;
    // A given SIZE sets the size; otherwise the size is read and optionally compared with
    // --expect.
    if (size.size) {
        if (!camera::SetFlashSize(*size.size))
            return Failure(command, "the library refused the size " + std::to_string(*size.size));
        env.Inform(command + ": set to " + std::to_string(*size.size) + " bytes");
        outcome.fields["flash_size"] = *size.size;
    } else {
        const auto bytes = FlashBytes(command, outcome);
        // When FlashBytes has no value, the outcome it filled in is returned as it stands.
        if (!bytes) return outcome;
        env.Print("Flash size: " + std::to_string(*bytes) + "\r\n");
        outcome.fields["flash_size"] = *bytes;
        // On a mismatch the size is still printed and reported. Only ok and error mark the
        // failure, plus the expected value in the fields.
        if (size.expect && *bytes != *size.expect) {
            outcome.ok = false;
            outcome.error = command + ": not as expected: read " + std::to_string(*bytes) + ", expected " +
                            std::to_string(*size.expect);
            outcome.fields["expected"] = *size.expect;
        }
    }
    return outcome;
}

Outcome Run(const FlashProtect& protect, const std::string& command, CommandEnv& env) {
    if (!camera::SetWriteProtect(protect.on))
        return Failure(command,
                       std::string("the library refused to switch the write protection ") + (protect.on ? "on" : "off"));
    env.Inform(command + ": write protection " + (protect.on ? "on" : "off"));
    return {};
}

}  // namespace vnxcam
