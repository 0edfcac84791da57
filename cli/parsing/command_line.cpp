#include "cli/parsing/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>

#include "cli/files/dump_input.h"
#include "cli/files/input_file.h"
#include "cli/files/new_file.h"
#include "cli/files/numbers.h"
#include "cli/commands/script_from_trace.h"
#include "cli/parsing/script_words.h"
#include "device/functions.h"
#include "cli/parsing/usage_error.h"
#include "os/environment.h"
#include "os/paths.h"

#ifndef VNXCAM_VERSION
#error "the build defines VNXCAM_VERSION"
#endif

namespace vnxcam {
namespace {

constexpr std::uint32_t kRegisterSpace = 0x10000;
constexpr std::uint32_t kMostI2CBytes = 256;
constexpr std::uint32_t kDefaultI2CCount = 8;  // the console's block
constexpr std::uint32_t kLargestDeviceIndex = 0xFFFF;
constexpr std::uint32_t kLongestDelay = 600000;
constexpr std::uint32_t kLongestWait = 86400;
constexpr std::uint32_t kMostJobs = 64;
constexpr std::uint32_t kLongestCallTimeout = 86400;

const char* const kNoLastingEffect =
    "Outside a script (vnxcam run) this has no lasting effect: the library keeps it only for later calls of the "
    "same process.";

// The words of one command, as CLI11 collects them; only one leaf command is
// filled in by a parse.
struct Words {
    std::string address, count, from, slave, param, size, state, script, index;
    std::vector<std::string> bytes, expect, mask;
    bool keepGoing = false, dryRun = false, verify = false, verbose = false;
    std::string page, writeTime, milliseconds;
    std::string file, at, length, erase, block, backup;
    bool noVerify = false, noBackup = false;
    std::string trace;
    bool noExpect = false;
    bool anySlave = false;
    bool raw = false;
    std::string sizeExpect, delaysOver;
    std::string layout;
    std::vector<std::string> include;
    std::string first, last;
};

struct GlobalWords {
    std::string device, devices, library, wait, jobs, expectDevices, stopChannel, callTimeout;
    bool json = false, yes = false, quiet = false, worker = false, live = false;
};

enum class Mode { CommandLine, ScriptLine };

std::string SpaceWord(Space space) {
    switch (space) {
        case Space::Asic: return "asic";
        case Space::Sensor: return "sensor";
        case Space::I2C: return "i2c";
        case Space::Flash: return "flash";
    }
    return {};
}

class Parser {
public:
    explicit Parser(Mode mode) : m_app("vnxcam: the camera controller's operations from the command line", "vnxcam") {
        m_app.fallthrough();
        m_app.require_subcommand(0, 1);
        m_app.get_formatter()->label("TEXT", "");  // the names say what the values are
        m_app.get_formatter()->column_width(24);
        m_app.footer(
            "ADDR, REG, BYTE, SLAVE and PARAM are hexadecimal (0x optional); COUNT, SIZE and N are decimal, or\n"
            "hexadecimal with 0x. Exit status: 0 success, 1 the library reported a failure or --expect did not\n"
            "match, 2 bad usage or input (nothing sent to the device), 130 interrupted.");
        m_app.add_flag(
            "-y,--yes", m_global.yes,
            "Confirm what destroys data: flash erase, flash write, flash poke, a flash read over an existing file");
        if (mode == Mode::CommandLine) AddGlobalOptions();
        AddInfo();
        AddRegisterCommands("asic", "the controller's registers");
        AddRegisterCommands("sensor", "the image sensor's registers");
        AddI2CCommands();
        AddFlashCommands();
        if (mode == Mode::CommandLine) AddRun();
        if (mode == Mode::CommandLine) AddServe();
        if (mode == Mode::CommandLine) AddScriptFromTrace();
        if (mode == Mode::CommandLine)
            m_app.add_subcommand("library",
                                 "Load the camera library and show its file, version, machine and how each of its 19 "
                                 "functions was found; calls none of them");
        if (mode == Mode::ScriptLine) {
            CLI::App* device = m_app.add_subcommand("device", "Select device N for the following lines");
            device->add_option("N", m_words.index, "Device index")->required();
            CLI::App* delay = m_app.add_subcommand("delay", "Wait MS milliseconds, 1 to 600000");
            delay->add_option("MS", m_words.milliseconds, "Milliseconds")->required();
        }
    }

    CLI::App& App() { return m_app; }
    const Words& words() const { return m_words; }
    const GlobalWords& global() const { return m_global; }

    // The words of the leaf command given ("asic read"), empty for none.
    std::string Leaf() const {
        std::string path;
        const CLI::App* app = &m_app;
        while (true) {
            const auto chosen = app->get_subcommands();
            if (chosen.empty()) return path;
            app = chosen.front();
            path += (path.empty() ? "" : " ") + app->get_name();
        }
    }

    // A word that is no command, or a group without its command, is a
    // UsageError listing the commands there.
    void Parse(std::vector<std::string> arguments) {
        m_words = {};  // a parse sets only the words given
        m_global = {};
        std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
        try {
            m_app.parse(arguments);
        } catch (const CLI::ExtrasError&) {
            throw UsageError(Unexpected());
        } catch (const CLI::RequiredError&) {
            if (Deepest()->get_require_subcommand_min() == 0 || !Deepest()->get_subcommands().empty()) throw;
            throw UsageError(Unexpected());
        }
    }

    // Nothing when the words name a whole command.
    std::optional<std::string> MissingCommand() {
        CLI::App* app = Deepest();
        if (!app->get_subcommands().empty() || (app != &m_app && app->get_require_subcommand_min() == 0))
            return std::nullopt;
        return app == &m_app ? "a command is needed: " + Choices(app) : app->get_name() + ": " + Choices(app);
    }

private:
    CLI::App m_app;
    Words m_words;
    GlobalWords m_global;

    // The last command chosen, or the program itself.
    CLI::App* Deepest() {
        CLI::App* app = &m_app;
        while (!app->get_subcommands().empty()) app = app->get_subcommands().front();
        return app;
    }

    // "read or write": the commands under app.
    static std::string Choices(CLI::App* app) {
        const auto commands = app->get_subcommands([](CLI::App*) { return true; });
        std::string text;
        for (std::size_t i = 0; i < commands.size(); ++i)
            text += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i]->get_name();
        return text;
    }

    // The words the parse could not place, in the order typed: the first is
    // an unknown command where a command was needed.
    std::string Unexpected() {
        const std::vector<std::string> words = m_app.remaining(true);
        CLI::App* app = Deepest();
        const bool needsCommand =
            app->get_subcommands().empty() && (app == &m_app || app->get_require_subcommand_min() > 0);
        if (needsCommand) {
            const std::string where = app == &m_app ? "" : app->get_name() + ": ";
            if (words.empty()) return *MissingCommand();
            return where + "'" + words.front() + "' is not a command: " + Choices(app);
        }
        std::string text = words.size() > 1 ? "The following arguments were not expected:"
                                            : "The following argument was not expected:";
        for (const std::string& word : words) text += " " + word;
        return text;
    }

    void AddGlobalOptions() {
        m_app.add_option("--device", m_global.device, "Select device N after initializing")->type_name("N");
        m_app
            .add_option("--devices", m_global.devices,
                        "Run once per device: all (every index from 0 to 15 that the library accepts) or a "
                        "LIST like 0,2-3")
            ->type_name("all|LIST");
        m_app.add_option("--jobs", m_global.jobs,
                         "With --devices: up to N devices at once, each in a vnxcam process of its own")
            ->type_name("N");
        m_app.add_option("--expect-devices", m_global.expectDevices,
                         "With --devices all: fail before running anything unless N devices are found")
            ->type_name("N");
        m_app.add_option("--wait", m_global.wait,
                         "Wait up to SECONDS for a device that another program holds (default: refuse at once)")
            ->type_name("SECONDS");
        // A worker of a --jobs run, started by its parent.
        m_app.add_flag("--worker", m_global.worker)->group("");
        m_app.add_flag("--live", m_global.live)->group("");
        m_app.add_option("--stop-channel", m_global.stopChannel)->group("");
        m_app.add_flag("--json", m_global.json, "One JSON object per line on standard output");
        m_app.add_flag("-q,--quiet", m_global.quiet, "No progress, informational or warning lines on standard error");
        m_app.add_option("--library", m_global.library,
                         "The camera library to load (default: VnxCamLib.dll beside vnxcam, or VNXCAM_LIBRARY)")
            ->type_name("PATH");
        m_app.add_option("--call-timeout", m_global.callTimeout,
                         "End vnxcam when one library call has not returned after this long (default 300 or "
                         "VNXCAM_CALL_TIMEOUT, 0: never)")
            ->type_name("SECONDS");
        m_app.set_version_flag("--version", std::string("vnxcam ") + VNXCAM_VERSION);
    }

    void AddInfo() {
        CLI::App* info =
            m_app.add_subcommand("info", "Print the IC type, release, vendor and product id, and the flash size");
        info->add_option("--expect", m_words.expect,
                         "The five as info prints them (SIM100 01.00 1209 0001 65536): fail (exit 1) naming each "
                         "that differs")
            ->type_name("FIELD");
    }

    CLI::App* AddRead(CLI::App* group, const std::string& place, const std::string& defaultCount,
                      const std::string& what, const std::string& name = "read") {
        CLI::App* read = group->add_subcommand(name, "Read " + what + " and print them as dump text");
        read->add_option(place, m_words.address, place + ", hexadecimal")->required();
        read->add_option("COUNT", m_words.count, "How many (default " + defaultCount + ")");
        read->add_option("--expect", m_words.expect, "Exactly COUNT bytes: fail (exit 1) where the read differs")
            ->type_name("BYTE");
        return read;
    }

    CLI::App* AddWrite(CLI::App* group, const std::string& place, const std::string& what) {
        CLI::App* write = group->add_subcommand("write", "Write " + what + " from the command line or dump text");
        write->add_option(place, m_words.address, place + ", hexadecimal");
        write->add_option("BYTE", m_words.bytes, "The bytes, to " + place + " and on");
        write
            ->add_option("--from", m_words.from,
                         "Dump text (FILE, or - for standard input): lines of ADDR[:] and up to 16 bytes")
            ->type_name("FILE");
        write
            ->add_option("--mask", m_words.mask,
                         "After the BYTEs: change only these bits, of a register read first; one BYTE for all, or "
                         "one per BYTE")
            ->type_name("BYTE");
        write->add_flag("--verify", m_words.verify, "Read back what was written; exit 1 naming each difference");
        return write;
    }

    void AddRegisterCommands(const std::string& name, const std::string& what) {
        CLI::App* group = m_app.add_subcommand(name, "Read and write " + what + ", one call per register");
        group->require_subcommand(1);
        AddRead(group, "ADDR", "1", what);
        AddWrite(group, "ADDR", what);
    }

    void AddAnySlave(CLI::App* command) {
        command->add_flag("--any-slave", m_words.anySlave,
                          "Pass a SLAVE above FF to the library as it stands (any 16-bit value)");
    }

    void AddI2CSetup(CLI::App* command) {
        command
            ->add_option("--slave", m_words.slave,
                         "Slave bus address, 8-bit: the 7-bit address shifted left (0 to FF)")
            ->type_name("SLAVE");
        command->add_option("--param", m_words.param, "I2C parameter: register-address width in bytes")
            ->type_name("PARAM");
        AddAnySlave(command);
    }

    void AddI2CCommands() {
        CLI::App* group =
            m_app.add_subcommand("i2c", "The raw I2C channel, in calls of at most 8 bytes at REG, REG+8, ...");
        group->require_subcommand(1);
        CLI::App* config = group->add_subcommand("config", "Configure the channel: slave address and parameter");
        config
            ->add_option("SLAVE", m_words.slave,
                         "Slave bus address, 8-bit (the 7-bit address shifted left), hexadecimal, 0 to FF")
            ->required();
        config->add_option("PARAM", m_words.param, "Parameter, hexadecimal")->required();
        AddAnySlave(config);
        config->footer(kNoLastingEffect);
        const std::string together = "Outside a script --slave and --param are needed, together.";
        AddI2CSetup(AddRead(group, "REG", "8", "bytes of the I2C slave")->footer(together));
        CLI::App* write = AddWrite(group, "REG", "bytes to the I2C slave");
        AddI2CSetup(write);
        write->add_option("--page", m_words.page, "EEPROM page, a power of two from 1 to 256: no call crosses a page")
            ->type_name("N");
        write
            ->add_option("--write-time", m_words.writeTime,
                         "Milliseconds waited after each call, 0 to 1000 (default 5 with --page, else 0)")
            ->type_name("MS");
        write->footer(together +
                      " An EEPROM wraps a write that crosses its page to the page's start: give its page with --page.");
        CLI::App* scan = group->add_subcommand(
            "scan",
            "Find the slaves that answer: a 1-byte read at register 0 from each 7-bit address of 08 to 77 (8-bit 10 "
            "to EE). Needs --yes.");
        scan->add_option("--first", m_words.first, "The first 7-bit address scanned, 0 to 7F (default 08)")
            ->type_name("ADDR7");
        scan->add_option("--last", m_words.last, "The last 7-bit address scanned, 0 to 7F (default 77)")
            ->type_name("ADDR7");
        scan->footer(
            "The grid shows each slave that answered by its 7-bit address; --slave takes the 8-bit form, twice it.\n"
            "Reading from a device that is not known can upset it. In a script the I2C configuration of the lines "
            "before is restored afterwards.");
    }

    void AddFlashCommands() {
        CLI::App* group = m_app.add_subcommand("flash", "The camera module's flash memory");
        group->require_subcommand(1);
        CLI::App* size = group->add_subcommand("size", "Print the flash size, or set it to SIZE bytes");
        size->add_option("SIZE", m_words.size, "Bytes");
        size->add_option("--expect", m_words.sizeExpect, "The size read must be N bytes: fail (exit 1) when it differs")
            ->type_name("N");
        size->footer(std::string("Setting a size: ") + kNoLastingEffect);
        CLI::App* protect = group->add_subcommand("protect", "Switch the write protection on or off");
        protect->add_option("STATE", m_words.state, "on or off")->required();
        protect->footer(kNoLastingEffect);
        CLI::App* erase = group->add_subcommand(
            "erase", "Erase the whole flash: back up, protection off, erase, protection on again. Needs --yes.");
        AddBackup(erase);
        erase->add_flag("--no-backup", m_words.noBackup, "Erase without saving the flash first");
        erase->add_flag("--raw", m_words.raw,
                        "The library's erase call alone: no backup, and the protection as it stands (flash protect "
                        "off first)");
        AddFlashImageCommands(group);
        AddFlashByteCommands(group);
    }

    // The flash's bytes as the console reads and writes them: the library's
    // calls alone, without a size read, backup, erase or protection switch.
    void AddFlashByteCommands(CLI::App* group) {
        AddRead(group, "ADDR", "1", "bytes of the flash, in calls of at most 512,", "dump")
            ->footer("Only the reads: no flash size is read first.");
        CLI::App* poke = group->add_subcommand(
            "poke", "Write the BYTEs into the flash at ADDR, in calls of at most 512 bytes. Needs --yes.");
        poke->add_option("ADDR", m_words.address, "ADDR, hexadecimal")->required();
        poke->add_option("BYTE", m_words.bytes, "The bytes, to ADDR and on")->required();
        poke->footer(
            "Only the writes: no backup, no erase, and the protection as it stands (flash protect off first). A byte "
            "whose bits the flash cannot set without an erase may not take.");
    }

    void AddAt(CLI::App* command) {
        command->add_option("--at", m_words.at, "Flash address, hexadecimal (default 0)")->type_name("ADDR");
    }

    void AddBackup(CLI::App* command) {
        command
            ->add_option("--backup", m_words.backup,
                         "Where the whole flash is saved first, a new file (default "
                         "vnxcam-dev<D>-<YYYYMMDD-HHMMSS>.bin)")
            ->type_name("PATH");
    }

    void AddFlashImageCommands(CLI::App* group) {
        const char* device = "With --devices, FILE and PATH must hold {D}, which becomes the device index.";
        CLI::App* read = group->add_subcommand(
            "read",
            "Read the flash into FILE (- for standard output), in calls of at most 512 bytes; print its CRC-32");
        read->add_option("FILE", m_words.file,
                         "The image file (- for standard output): written through a temporary, renamed at the end");
        AddAt(read);
        read->add_option("--length", m_words.length, "Bytes (default: up to the flash size)")->type_name("N");
        AddRegions(read, "into FILE at their places (the rest FF), or each into its own FILE");
        read->footer(std::string("An existing FILE is replaced only with --yes. FILE is left out when every region "
                                 "has its own file. ") +
                     device);
        CLI::App* write = group->add_subcommand(
            "write", "Write FILE into the flash: back up, merge, erase where needed, write, verify, protect again");
        write->add_option("FILE", m_words.file, "The image file, or - for standard input (then --yes is needed)");
        AddAt(write);
        AddRegions(write, "from FILE at their places, or each from its own FILE of the region's size");
        write->add_option("--erase", m_words.erase, "auto (default: only when a byte needs a bit set), always or never")
            ->type_name("auto|always|never");
        write->add_option("--block", m_words.block, "Write block, 1 to 512 bytes (default 64)")->type_name("N");
        write->add_flag("--no-verify", m_words.noVerify, "Do not read back what was written");
        AddBackup(write);
        write->add_flag("--dry-run", m_words.dryRun, "Read the flash and print the plan; change nothing");
        write->footer(std::string("Needs --yes. With --layout every byte outside the regions keeps what the "
                                  "module holds, also across an erase. On a failure the message says what the module "
                                  "holds and where the backup is: flash write BACKUP --yes restores it. ") +
                      device);
        CLI::App* verify = group->add_subcommand("verify", "Compare FILE with the flash at ADDR");
        verify->add_option("FILE", m_words.file, "The image file, or - for standard input");
        AddAt(verify);
        AddRegions(verify, "from FILE at their places, or each from its own FILE");
    }

    void AddRegions(CLI::App* command, const std::string& how) {
        command
            ->add_option("--layout", m_words.layout,
                         "The flash's regions, a line each: START:END NAME, hexadecimal, END inclusive")
            ->type_name("FILE");
        command->add_option("--include", m_words.include, "Only the region NAME (with --layout): " + how)
            ->type_name("NAME[:FILE]");
    }

    void AddServe() {
        CLI::App* serve = m_app.add_subcommand(
            "serve", "One library session for another program: a JSON request a line in, a JSON answer a line out");
        serve->add_flag("--verbose", m_words.verbose, "Each failed request's message on standard error too");
        serve->footer(
            "A request is {\"id\": ANY, \"args\": [\"asic\", \"read\", \"20\", \"4\"]}: the words of one script line,\n"
            "checked as in a script (device N, --yes). The answer is what --json prints for it, with the id and\n"
            "\"exit\" (0, 1 or 2) beside it. The session ends at the end of input. Two requests are serve's\n"
            "own: [\"version\"] names the program, its version and platform; [\"stop\"] stops the command that\n"
            "runs, as Ctrl+C would, and ends the session.");
    }

    void AddScriptFromTrace() {
        CLI::App* convert = m_app.add_subcommand(
            "script-from-trace",
            "Print a script that makes the library calls of TRACE again, each read with --expect of what it read");
        convert->add_option("TRACE", m_words.trace, "A record of library calls (VNXSIM_TRACE, VNXREC_TRACE), or -")
            ->required();
        convert->add_flag("--no-expect", m_words.noExpect, "Leave the expectations out");
        convert
            ->add_option("--delays-over", m_words.delaysOver,
                         "Each pause between two calls longer than MS milliseconds becomes a delay line (a record "
                         "with each call's start: VNXREC_TIMES=1, VNXSIM_TRACE_TIMES=1)")
            ->type_name("MS");
        convert->footer(
            "The session's VNX_Initialize and VNX_UnInitialize are left out; a call that failed, or that no script\n"
            "line makes on its own, stays as a comment. vnxcam run plays the script: exit 1 names the line whose\n"
            "read differs.");
    }

    void AddRun() {
        CLI::App* run = m_app.add_subcommand(
            "run",
            "Run a script: one command a line (no global options; --yes allowed), device N selects a device, "
            "delay MS waits");
        run->add_option("SCRIPT", m_words.script, "The script, or - for standard input")->required();
        run->add_flag("--keep-going", m_words.keepGoing, "Run every line, exit 1 if any failed");
        run->add_flag("--dry-run", m_words.dryRun,
                      "Only check the script; print the calls of its register writes and the delays in all");
        run->footer(
            "The whole script is checked before its first line runs, and runs in one library session, so the\n"
            "selected device, flash size, protection and I2C configuration last from line to line. Words split at\n"
            "blanks; double quotes group words; a backslash is an ordinary character; # begins a comment.");
    }
};

}  // namespace

// A file that a line of a script creates.
struct Created {
    int line = 0;
    bool backup = false;
};

// What the lines before this one did, for checking a script line.
struct ScriptContext {
    std::optional<I2CSetup> i2c;  // the last I2C configuration
    std::string inputHolds;       // what standard input holds, if anything
    bool flashSizeSet = false;
    std::optional<std::uint16_t> device;     // from the last device line
    std::map<std::string, Created> created;  // by name, {D} filled in
    int line = 0;                            // the line being checked
    bool yes = false;                        // whether it has --yes
    // Made once for all the lines: making one costs more than a parse.
    std::unique_ptr<Parser> parser = std::make_unique<Parser>(Mode::ScriptLine);
};

namespace {

bool WrittenEarlier(const ScriptContext* script, const std::string& file) {
    return script != nullptr && script->created.count(file) != 0;
}

// A file that this line creates, against those that earlier lines create:
// none replaces a backup, and another file only with --yes on this line.
void CheckCreated(const std::string& name, const std::string& file, bool backup, ScriptContext* script) {
    if (script == nullptr) return;
    const auto earlier = script->created.find(file);
    if (earlier != script->created.end()) {
        const std::string by = "line " + std::to_string(earlier->second.line);
        if (earlier->second.backup)
            throw UsageError(name + ": " + file + " is the backup that " + by + " makes; a backup is never replaced");
        if (backup) throw UsageError(name + ": " + file + " is also written by " + by + "; name a new file");
        if (!script->yes)
            throw UsageError(name + ": " + file + " is also written by " + by +
                             "; give --yes on this line to replace it");
    }
    script->created[file] = {script->line, backup};
}

constexpr std::uint32_t kLargestFlashAddress = 0x7FFFFFFF;
constexpr auto kMostFlashBlock = static_cast<std::uint32_t>(vnx::kFlashCallBytes);

bool HasDevicePlaceholder(const std::string& path) { return path.find("{D}") != std::string::npos; }

// The files that a FILE with {D} names for the devices a run may select.
std::vector<std::string> DeviceFiles(const std::string& path, const GlobalOptions& options,
                                     const ScriptContext* script) {
    if (script != nullptr && script->device) return {ExpandDevice(path, script->device)};
    std::vector<std::uint16_t> devices;
    if (options.devices && options.devices->all) {
        for (std::uint16_t device = 0; device < kMostDevicesOfAll; ++device) devices.push_back(device);
    } else if (options.devices) {
        devices = options.devices->list;
    }
    std::vector<std::string> files;
    if (devices.empty()) return {ExpandDevice(path, options.device)};
    for (std::uint16_t device : devices) files.push_back(ExpandDevice(path, device));
    return files;
}

void CheckPerDevice(const std::string& name, const std::string& path, const GlobalOptions& options) {
    if (options.devices && !HasDevicePlaceholder(path))
        throw UsageError(name + ": with --devices it must hold {D}, so that no device's file replaces another's");
}

// A backup PATH: a new file, for every device it may be made for.
void CheckBackup(const std::string& path, const GlobalOptions& options, ScriptContext* script) {
    CheckPerDevice("--backup", path, options);
    for (const std::string& file : DeviceFiles(path, options, script)) {
        if (os::FileExists(file)) throw UsageError("--backup: " + file + " exists; name a new file");
        CheckCreated("--backup", file, true, script);
    }
}

// An input checked now and read again when its line runs, unless an earlier
// line writes it (then nothing is read); standard input is read now, once.
std::vector<std::uint8_t> CheckImage(const std::string& command, const std::string& file, ScriptContext* script,
                                     Io& io, bool& readsStandardInput) {
    if (file != "-") return WrittenEarlier(script, file) ? std::vector<std::uint8_t>{} : ReadImage(file, io);
    if (script != nullptr && !script->inputHolds.empty())
        throw UsageError(command + ": FILE -: standard input already holds " + script->inputHolds);
    readsStandardInput = true;
    std::vector<std::uint8_t> image = ReadImage(file, io);
    if (script != nullptr) script->inputHolds = "the image of line " + std::to_string(script->line);
    return image;
}

std::uint32_t CheckAt(const Words& words) {
    return words.at.empty() ? 0 : HexArgument("--at", words.at, kLargestFlashAddress);
}

// --layout and --include: the regions included, from the layout file.
std::optional<FlashRegions> CheckLayout(const Words& words, Io& io) {
    if (words.layout.empty() && words.include.empty()) return std::nullopt;
    if (words.layout.empty()) throw UsageError("--include: needs --layout, the file that names the regions");
    if (words.include.empty()) throw UsageError("--layout: needs --include NAME[:FILE], the regions to take");
    if (!words.at.empty()) throw UsageError("--at and --layout exclude each other: the layout places the regions");
    if (!words.length.empty()) throw UsageError("--length and --layout exclude each other");
    if (words.layout == "-") throw UsageError("--layout: FILE cannot be standard input");
    std::string problem;
    const auto text = ReadInput(words.layout, io, problem);
    if (!text) throw UsageError(problem);
    FlashRegions regions =
        IncludeRegions(words.layout, ParseLayout(words.layout, WithoutByteOrderMark(*text)), words.include);
    for (const IncludedRegion& one : regions.included)
        if (one.file == "-") throw UsageError("--include " + one.region.name + ":-: a region's FILE cannot be standard input");
    return regions;
}

// The image FILE of a write or verify with regions: needed unless every
// region has its own file, which is read and checked now (unless an
// earlier line writes it).
void CheckRegionSources(const std::string& command, const FlashRegions& regions, const std::string& file,
                        const std::vector<std::uint8_t>& image, const ScriptContext* script, Io& io) {
    if (file.empty() && !regions.AllHaveFiles())
        throw UsageError(command + ": FILE is required: a region without a file of its own comes from it");
    if (!file.empty() && regions.AllHaveFiles())
        throw UsageError(command + ": every region has its own file; leave FILE out");
    if (!file.empty() && (file == "-" || !WrittenEarlier(script, file))) regions.CheckImageReaches(file, image.size());
    for (const IncludedRegion& one : regions.included)
        if (!one.file.empty() && !WrittenEarlier(script, one.file))
            regions.CheckRegionFile(one, ReadImage(one.file, io).size());
}

// An output of flash read: refused, or a new file, or one to replace with
// --yes; in a script none that another line makes.
void CheckReadOutput(const std::string& name, const std::string& path, const GlobalOptions& options,
                     ScriptContext* script, std::string& danger) {
    CheckPerDevice(name, path, options);
    for (const std::string& file : DeviceFiles(path, options, script)) {
        if (const auto refused = RefusedOutput(file)) throw UsageError(name + ": " + *refused);
        const bool earlier = WrittenEarlier(script, file);
        CheckCreated(name, file, false, script);
        if (!earlier && os::FileExists(file))
            danger += (danger.empty() ? "Replace the existing " : ", ") + file;
    }
}

FlashRead CheckFlashRead(const Words& words, const GlobalOptions& options, ScriptContext* script, Io& io,
                         std::string& danger) {
    FlashRead read;
    read.file = words.file;
    read.at = CheckAt(words);
    if (!words.length.empty()) read.length = CountArgument("--length", words.length, 1, kLargestFlashAddress);
    read.regions = CheckLayout(words, io);
    const bool ownFiles = read.regions && read.regions->AllHaveFiles();
    if (read.file.empty() && !ownFiles) throw UsageError("FILE is required");
    if (!read.file.empty() && ownFiles)
        throw UsageError("flash read: every region has its own file; leave FILE out");
    if (read.file == "-" && script != nullptr && script->inputHolds == "the requests")
        throw UsageError("flash read: FILE - (standard output) holds the answers to the requests; name a file");
    if (read.file == "-" && (options.devices || options.json))
        throw UsageError("flash read: FILE - (standard output) goes with neither --devices nor --json");
    if (!read.file.empty() && read.file != "-") CheckReadOutput("FILE", read.file, options, script, danger);
    if (read.regions) {
        std::map<std::string, std::string> outputs;  // file, by whom
        if (!read.file.empty()) outputs[read.file] = "FILE";
        for (const IncludedRegion& one : read.regions->included) {
            if (one.file.empty()) continue;
            const std::string name = "--include " + one.region.name;
            if (!outputs.emplace(one.file, name).second)
                throw UsageError(name + ": " + one.file + " is also written by " + outputs[one.file]);
            CheckReadOutput(name, one.file, options, script, danger);
        }
    }
    if (!danger.empty()) danger += " with the flash of";
    return read;
}

FlashWrite CheckFlashWrite(const Words& words, const GlobalOptions& options, ScriptContext* script, Io& io,
                           bool& readsStandardInput) {
    FlashWrite write;
    write.file = words.file;
    const std::vector<std::uint8_t> image =
        words.file.empty() ? std::vector<std::uint8_t>{} : CheckImage("flash write", words.file, script, io, readsStandardInput);
    if (words.file == "-") write.image = image;
    write.at = CheckAt(words);
    write.regions = CheckLayout(words, io);
    if (write.regions) CheckRegionSources("flash write", *write.regions, words.file, image, script, io);
    if (!write.regions && words.file.empty()) throw UsageError("FILE is required");
    if (words.erase == "always") {
        write.erase = EraseMode::Always;
    } else if (words.erase == "never") {
        write.erase = EraseMode::Never;
    } else if (!words.erase.empty() && words.erase != "auto") {
        throw UsageError("--erase: '" + words.erase + "' is none of auto, always and never");
    }
    if (!words.block.empty()) write.block = CountArgument("--block", words.block, 1, kMostFlashBlock);
    write.verify = !words.noVerify;
    write.dryRun = words.dryRun;
    if (!words.backup.empty()) {
        write.backup = words.backup;
        CheckBackup(words.backup, options, script);
    }
    if (script != nullptr && script->flashSizeSet && write.erase != EraseMode::Never)
        throw UsageError(
            "flash write: after flash size in this script, an erase would take the whole chip but the "
            "backup only what the size covers; give --erase never");
    return write;
}

FlashVerify CheckFlashVerify(const Words& words, ScriptContext* script, Io& io, bool& readsStandardInput) {
    FlashVerify verify;
    verify.file = words.file;
    const std::vector<std::uint8_t> image = words.file.empty() ? std::vector<std::uint8_t>{}
                                                               : CheckImage("flash verify", words.file, script, io,
                                                                            readsStandardInput);
    if (words.file == "-") verify.image = image;
    verify.at = CheckAt(words);
    verify.regions = CheckLayout(words, io);
    if (verify.regions) CheckRegionSources("flash verify", *verify.regions, words.file, image, script, io);
    if (!verify.regions && words.file.empty()) throw UsageError("FILE is required");
    return verify;
}

FlashErase CheckFlashErase(const Words& words, const GlobalOptions& options, ScriptContext* script) {
    FlashErase erase;
    if (words.raw) {
        if (!words.backup.empty() || words.noBackup)
            throw UsageError("flash erase: --raw makes no backup; leave out --backup and --no-backup");
        erase.raw = true;
        erase.backUp = false;
        return erase;
    }
    erase.backUp = !words.noBackup;
    if (!words.backup.empty()) {
        if (words.noBackup) throw UsageError("flash erase: --backup and --no-backup exclude each other");
        erase.backup = words.backup;
        CheckBackup(words.backup, options, script);
    }
    if (script != nullptr && script->flashSizeSet && erase.backUp)
        throw UsageError(
            "flash erase: after flash size in this script, the erase takes the whole chip but the backup only "
            "what the size covers; give --no-backup");
    return erase;
}

constexpr std::uint32_t kLargestBusSlave = 0xFF;

// A slave as the 8-bit bus address, any 16-bit value with --any-slave; an
// odd one, which looks like a 7-bit address, is warned of.
std::uint16_t CheckSlave(const std::string& name, const Words& words, std::vector<std::string>& warnings) {
    const auto parsed = ParseHexText(words.slave);
    if (parsed && *parsed > kLargestBusSlave && *parsed <= 0xFFFF && !words.anySlave)
        throw UsageError(name + ": " + words.slave +
                         " is above FF: vnxcam takes the 8-bit bus address (the 7-bit address shifted left); give "
                         "--any-slave to pass any 16-bit value to the library");
    const auto slave =
        static_cast<std::uint16_t>(HexArgument(name, words.slave, words.anySlave ? 0xFFFF : kLargestBusSlave));
    if (slave % 2 != 0 && slave <= kLargestBusSlave)
        warnings.push_back(name + " " + RegisterText(slave, 0xFF) +
                           " is odd, as a 7-bit address may be: vnxcam takes the 8-bit bus address, the 7-bit one "
                           "shifted left (" +
                           RegisterText(slave, 0xFF) + " as a 7-bit address is " +
                           RegisterText((slave << 1) & 0xFF, 0xFF) + ")");
    return slave;
}

std::optional<I2CSetup> CheckI2CSetup(const std::string& command, const Words& words, ScriptContext* script,
                                      std::vector<std::string>& warnings) {
    const bool hasSlave = !words.slave.empty(), hasParam = !words.param.empty();
    if (hasSlave != hasParam) throw UsageError(command + ": --slave and --param go together");
    if (hasSlave) {
        const std::uint16_t slave = CheckSlave("--slave", words, warnings);
        return I2CSetup{slave, static_cast<std::uint16_t>(HexArgument("--param", words.param, 0xFFFF))};
    }
    if (script == nullptr)
        throw UsageError(command +
                         ": needs --slave and --param (the library keeps no I2C configuration from one "
                         "vnxcam to the next)");
    if (!script->i2c) throw UsageError(command + ": needs --slave and --param, or an i2c config line before it");
    return std::nullopt;
}

// The highest register address of a space: for I2C what the configured
// register-address width allows (parameter 0 or 1: one byte).
std::uint32_t LastRegister(Space space, const std::optional<I2CSetup>& setup, const ScriptContext* script) {
    if (space == Space::Flash) return kLargestFlashAddress;
    if (space != Space::I2C) return kRegisterSpace - 1;
    const std::uint16_t param = setup ? setup->param : script->i2c->param;
    return param <= 1 ? 0xFF : 0xFFFF;
}

std::vector<std::uint8_t> CheckBytes(const std::string& name, const std::vector<std::string>& words) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& word : words) bytes.push_back(static_cast<std::uint8_t>(HexArgument(name, word, 0xFF)));
    return bytes;
}

// The slave an I2C transfer goes to, for its messages.
std::optional<std::uint16_t> TransferSlave(const std::optional<I2CSetup>& setup, const ScriptContext* script) {
    if (setup) return setup->slave;
    if (script != nullptr && script->i2c) return script->i2c->slave;
    return std::nullopt;
}

ReadRegisters CheckRead(const std::string& command, Space space, const Words& words, ScriptContext* script,
                        std::vector<std::string>& warnings) {
    ReadRegisters read;
    read.space = space;
    if (space == Space::I2C) read.i2c = CheckI2CSetup(command, words, script, warnings);
    if (space == Space::I2C) read.slave = TransferSlave(read.i2c, script);
    const std::uint32_t last = LastRegister(space, read.i2c, script);
    const std::string place = space == Space::I2C ? "REG" : "ADDR";
    read.address = HexArgument(place, words.address, last);
    const std::uint32_t most = std::min(space == Space::I2C ? kMostI2CBytes : kRegisterSpace, last - read.address + 1);
    if (!words.count.empty()) {
        read.count = CountArgument("COUNT", words.count, 1, most);
    } else {
        read.count = space == Space::I2C ? kDefaultI2CCount : 1;
    }
    if (!words.expect.empty()) {
        read.expect = CheckBytes("--expect", words.expect);
        if (read.expect->size() != read.count)
            throw UsageError("--expect: takes exactly COUNT (" + std::to_string(read.count) + ") bytes, not " +
                             std::to_string(read.expect->size()));
    }
    return read;
}

// A release as info prints it, "01.00": two bytes in hexadecimal.
std::uint16_t CheckRelease(const std::string& text) {
    const std::size_t dot = text.find('.');
    const auto high = ParseHexText(text.substr(0, dot)), low = ParseHexText(text.substr(dot + 1));
    if (dot == std::string::npos || text.size() != 5 || dot != 2 || !high || !low)
        throw UsageError("--expect: the release '" + text + "' is not of the form 01.00");
    return static_cast<std::uint16_t>(*high << 8 | *low);
}

std::optional<Identity> CheckIdentity(const std::vector<std::string>& words) {
    if (words.empty()) return std::nullopt;
    if (words.size() != 5)
        throw UsageError("--expect: takes the IC type, release, VID, PID and flash size, not " +
                         std::to_string(words.size()) + (words.size() == 1 ? " field" : " fields"));
    Identity identity;
    identity.icType = words[0];
    identity.release = CheckRelease(words[1]);
    identity.vendorId = static_cast<std::uint16_t>(HexArgument("--expect: VID", words[2], 0xFFFF));
    identity.productId = static_cast<std::uint16_t>(HexArgument("--expect: PID", words[3], 0xFFFF));
    identity.flashSize = CountArgument("--expect: flash size", words[4], 1, 0x7FFFFFFF);
    return identity;
}

constexpr std::uint32_t kLargestEepromPage = 256;
constexpr std::uint32_t kLongestWriteTime = 1000;
constexpr std::uint32_t kDefaultWriteTime = 5;  // a 24Cxx part's write cycle

void CheckWriteOptions(const Words& words, WriteRegisters& write) {
    write.mask = CheckBytes("--mask", words.mask);
    const std::string count = std::to_string(write.mask.size());
    if (write.mask.size() > 1 && !words.from.empty())
        throw UsageError("--mask: with --from it takes one BYTE, not " + count);
    if (write.mask.size() > 1 && write.mask.size() != write.blocks[0].bytes.size())
        throw UsageError("--mask: takes one BYTE, or one per BYTE (" + std::to_string(write.blocks[0].bytes.size()) +
                         "), not " + count);
    write.verify = words.verify;
    if (!words.page.empty()) {
        write.page = CountArgument("--page", words.page, 1, kLargestEepromPage);
        if ((write.page & (write.page - 1)) != 0)
            throw UsageError("--page: " + std::to_string(write.page) + " is not a power of two from 1 to 256");
        write.writeTime = kDefaultWriteTime;
    }
    if (!words.writeTime.empty())
        write.writeTime = CountArgument("--write-time", words.writeTime, 0, kLongestWriteTime);
}

WriteRegisters CheckWrite(const std::string& command, Space space, const Words& words, ScriptContext* script, Io& io,
                          bool& readsStandardInput, std::vector<std::string>& warnings) {
    WriteRegisters write;
    write.space = space;
    if (space == Space::I2C) write.i2c = CheckI2CSetup(command, words, script, warnings);
    if (space == Space::I2C) write.slave = TransferSlave(write.i2c, script);
    write.lastRegister = LastRegister(space, write.i2c, script);
    const std::string place = space == Space::I2C ? "REG" : "ADDR";
    if (!words.from.empty()) {
        if (!words.address.empty() || !words.bytes.empty())
            throw UsageError(command + ": give either " + place + " and BYTEs or --from, not both");
        readsStandardInput = words.from == "-";
        if (readsStandardInput && script != nullptr && !script->inputHolds.empty())
            throw UsageError("--from -: standard input already holds " + script->inputHolds);
        if (readsStandardInput) {
            write.blocks = ReadDumpInput(write.lastRegister, words.from, io);
        } else {
            write.from = words.from;
            if (!WrittenEarlier(script, words.from)) ReadDumpInput(write.lastRegister, words.from, io);
        }
    } else {
        if (words.address.empty()) throw UsageError(command + ": needs " + place + " and BYTEs, or --from FILE");
        if (words.bytes.empty()) throw UsageError(command + ": needs at least one BYTE after " + place);
        Block block;
        block.address = HexArgument(place, words.address, write.lastRegister);
        block.bytes = CheckBytes("BYTE", words.bytes);
        if (space == Space::I2C && block.bytes.size() > kMostI2CBytes)
            throw UsageError("BYTE: at most 256 bytes, not " + std::to_string(block.bytes.size()));
        CheckFits(write.lastRegister, block, "BYTE: ");
        write.blocks.push_back(std::move(block));
    }
    CheckWriteOptions(words, write);
    return write;
}

constexpr std::uint32_t kLargestSevenBit = 0x7F;

ScanI2C CheckScan(const Words& words, const ScriptContext* script) {
    ScanI2C scan;
    scan.restore = script != nullptr ? script->i2c : std::nullopt;
    if (!words.first.empty())
        scan.first = static_cast<std::uint8_t>(HexArgument("--first", words.first, kLargestSevenBit));
    if (!words.last.empty()) scan.last = static_cast<std::uint8_t>(HexArgument("--last", words.last, kLargestSevenBit));
    if (scan.first > scan.last)
        throw UsageError("--last: " + RegisterText(scan.last, 0xFF) + " comes before --first, " +
                         RegisterText(scan.first, 0xFF));
    return scan;
}

Command CheckCommand(const std::string& leaf, const Words& words, const GlobalOptions& options, ScriptContext* script,
                     Io& io) {
    Command command;
    command.words = leaf;
    for (Space space : {Space::Asic, Space::Sensor, Space::I2C}) {
        if (leaf == SpaceWord(space) + " read") command.action = CheckRead(leaf, space, words, script, command.warnings);
        if (leaf == SpaceWord(space) + " write")
            command.action =
                CheckWrite(leaf, space, words, script, io, command.readsStandardInput, command.warnings);
    }
    if (leaf == "flash dump") command.action = CheckRead(leaf, Space::Flash, words, script, command.warnings);
    if (leaf == "flash poke") {
        bool readsStandardInput = false;
        const WriteRegisters poke =
            CheckWrite(leaf, Space::Flash, words, script, io, readsStandardInput, command.warnings);
        const std::size_t count = poke.blocks[0].bytes.size();
        command.danger = "Write " + std::to_string(count) + (count == 1 ? " byte" : " bytes") + " at " +
                         RegisterText(poke.blocks[0].address, poke.lastRegister) + " into the flash of";
        command.action = poke;
    }
    if (leaf == "info") command.action = Info{CheckIdentity(words.expect)};
    if (leaf == "i2c config") {
        const std::uint16_t slave = CheckSlave("SLAVE", words, command.warnings);
        command.action = ConfigureI2C{{slave, static_cast<std::uint16_t>(HexArgument("PARAM", words.param, 0xFFFF))}};
    }
    if (leaf == "flash size") {
        FlashSize size;
        if (!words.size.empty() && !words.sizeExpect.empty())
            throw UsageError("flash size: SIZE sets the size and --expect checks the size read; give one");
        if (!words.size.empty())
            size.size = static_cast<std::int32_t>(CountArgument("SIZE", words.size, 1, 0x7FFFFFFF));
        if (!words.sizeExpect.empty()) size.expect = CountArgument("--expect", words.sizeExpect, 1, 0x7FFFFFFF);
        command.action = size;
    }
    if (leaf == "flash protect") {
        if (words.state != "on" && words.state != "off")
            throw UsageError("STATE: '" + words.state + "' is neither on nor off");
        command.action = FlashProtect{words.state == "on"};
    }
    if (leaf == "flash erase") {
        command.action = CheckFlashErase(words, options, script);
        command.danger = "Erase the whole flash of";
    }
    if (leaf == "flash read") command.action = CheckFlashRead(words, options, script, io, command.danger);
    if (leaf == "flash write") {
        const FlashWrite write = CheckFlashWrite(words, options, script, io, command.readsStandardInput);
        std::string what = words.file == "-" ? "the image from standard input" : words.file;
        if (write.regions) what = "the regions " + write.regions->Names() + " of " + write.regions->layout;
        if (!words.dryRun) command.danger = "Write " + what + " into the flash of";
        command.action = write;
    }
    if (leaf == "flash verify") command.action = CheckFlashVerify(words, script, io, command.readsStandardInput);
    if (leaf == "delay") command.action = Delay{CountArgument("MS", words.milliseconds, 1, kLongestDelay)};
    if (leaf == "i2c scan") {
        command.action = CheckScan(words, script);
        command.danger = "Read from every I2C slave address (reading from a device that is not known can upset it) of";
    }
    if (leaf == "device")
        command.action =
            SelectDevice{static_cast<std::uint16_t>(CountArgument("N", words.index, 0, kLargestDeviceIndex))};
    if (script != nullptr) {
        if (const auto* config = std::get_if<ConfigureI2C>(&command.action)) script->i2c = config->setup;
        if (const auto* select = std::get_if<SelectDevice>(&command.action)) {
            script->i2c = std::nullopt;
            script->device = select->index;
        }
        if (const auto* size = std::get_if<FlashSize>(&command.action); size && size->size) script->flashSizeSet = true;
        if (const auto* read = std::get_if<ReadRegisters>(&command.action); read && read->i2c) script->i2c = read->i2c;
        if (const auto* write = std::get_if<WriteRegisters>(&command.action); write && write->i2c)
            script->i2c = write->i2c;
    }
    return command;
}

DeviceSelection CheckDevices(const std::string& text) {
    DeviceSelection selection;
    if (text == "all") {
        selection.all = true;
        return selection;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        const std::uint32_t first = CountArgument("--devices", item.substr(0, dash), 0, kLargestDeviceIndex);
        const std::uint32_t last = dash == std::string::npos
                                       ? first
                                       : CountArgument("--devices", item.substr(dash + 1), first, kLargestDeviceIndex);
        for (std::uint32_t index = first; index <= last; ++index) {
            if (std::find(selection.list.begin(), selection.list.end(), index) != selection.list.end())
                throw UsageError("--devices: device " + std::to_string(index) + " is listed twice");
            selection.list.push_back(static_cast<std::uint16_t>(index));
        }
        start = comma + 1;
    }
    return selection;
}

GlobalOptions CheckGlobalOptions(const GlobalWords& words) {
    GlobalOptions options;
    options.json = words.json;
    options.yes = words.yes;
    options.quiet = words.quiet;
    if (!words.device.empty() && !words.devices.empty()) throw UsageError("--device and --devices exclude each other");
    if (!words.device.empty())
        options.device = static_cast<std::uint16_t>(CountArgument("--device", words.device, 0, kLargestDeviceIndex));
    if (!words.devices.empty()) options.devices = CheckDevices(words.devices);
    if (!words.library.empty()) options.library = words.library;
    if (!words.wait.empty()) options.wait = std::chrono::seconds(CountArgument("--wait", words.wait, 0, kLongestWait));
    if (!words.jobs.empty()) {
        if (!options.devices) throw UsageError("--jobs goes with --devices");
        options.jobs = CountArgument("--jobs", words.jobs, 1, kMostJobs);
    }
    if (!words.expectDevices.empty()) {
        if (!options.devices || !options.devices->all) throw UsageError("--expect-devices goes with --devices all");
        options.expectDevices = CountArgument("--expect-devices", words.expectDevices, 1, kMostDevicesOfAll);
    }
    options.worker = words.worker;
    options.live = words.live;
    options.stopChannel = words.stopChannel;
    if (!words.callTimeout.empty()) {
        options.callTimeoutSeconds = CountArgument("--call-timeout", words.callTimeout, 0, kLongestCallTimeout);
    } else if (const auto variable = os::EnvironmentVariable("VNXCAM_CALL_TIMEOUT")) {
        options.callTimeoutSeconds = CountArgument("VNXCAM_CALL_TIMEOUT", *variable, 0, kLongestCallTimeout);
    }
    return options;
}

// serve answers in JSON, and each request selects and confirms for itself.
Invocation ServeInvocation(const GlobalOptions& options, const Words& words) {
    if (options.devices) throw UsageError("serve: --devices cannot be used; a device N request selects a device");
    if (options.yes) throw UsageError("serve: --yes goes into each request's args");
    Invocation invocation;
    invocation.kind = Invocation::Kind::Serve;
    invocation.options = options;
    invocation.options.json = true;
    invocation.verbose = words.verbose;
    return invocation;
}

// A script printed from a record: no library session, so no global option
// but --quiet applies.
Invocation ScriptFromTraceInvocation(const GlobalWords& global, const Words& words, Io& io) {
    if (!global.device.empty() || !global.devices.empty() || global.json || global.yes)
        throw UsageError("script-from-trace: --device, --devices, --json and --yes do not apply; it prints a script");
    TraceScriptOptions convert;
    convert.expect = !words.noExpect;
    if (!words.delaysOver.empty())
        convert.delaysOverMs = CountArgument("--delays-over", words.delaysOver, 0, kLongestDelay);
    std::string problem;
    const auto text = ReadInput(words.trace, io, problem);
    if (!text) throw UsageError(problem);
    Invocation invocation;
    invocation.text =
        ScriptFromTrace(words.trace, ParseTraceRecord(words.trace, WithoutByteOrderMark(*text)), convert, io);
    return invocation;
}

Script CheckScript(const Words& words, const GlobalOptions& options, Io& io) {
    Script script;
    script.name = words.script;
    script.keepGoing = words.keepGoing;
    script.dryRun = words.dryRun;
    std::string problem;
    const auto text = ReadInput(words.script, io, problem);
    if (!text) throw UsageError(problem);
    ScriptLineChecker checker(options, words.script == "-" ? "the script" : "");
    std::string_view rest = WithoutByteOrderMark(*text);
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        try {
            const std::vector<std::string> lineWords = SplitScriptLine(line);
            if (lineWords.empty()) continue;
            script.lines.push_back({number, checker.Check(lineWords, number, io)});
        } catch (const InputError& error) {
            script.errors.push_back({number, words.script + ":" + std::to_string(number) + ": " + error.what()});
        }
    }
    return script;
}

}  // namespace

ScriptLineChecker::ScriptLineChecker(const GlobalOptions& options, const std::string& inputHolds)
    : m_options(options), m_context(std::make_unique<ScriptContext>()) {
    m_context->inputHolds = inputHolds;
}

ScriptLineChecker::~ScriptLineChecker() = default;

// A line's words through the script line parser and the checks.
Command ScriptLineChecker::Check(const std::vector<std::string>& words, int number, Io& io) {
    Parser& parser = *m_context->parser;
    try {
        parser.Parse(words);
    } catch (const CLI::CallForHelp&) {
        throw UsageError("--help is no script command");
    } catch (const CLI::ParseError& error) {
        throw UsageError(error.what());
    }
    const std::string leaf = parser.Leaf();
    if (const auto missing = parser.MissingCommand()) throw UsageError(*missing);
    m_context->line = number;
    m_context->yes = parser.global().yes || m_options.yes;
    Command command = CheckCommand(leaf, parser.words(), m_options, m_context.get(), io);
    command.yes = parser.global().yes;
    if (m_options.devices && std::holds_alternative<SelectDevice>(command.action))
        throw UsageError("device lines cannot be used with --devices");
    return command;
}

bool AsksForJson(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
}

Invocation ParseCommandLine(const std::vector<std::string>& arguments, Io& io) {
    Parser parser(Mode::CommandLine);
    Invocation invocation;
    try {
        parser.Parse(arguments);
    } catch (const CLI::CallForHelp&) {
        invocation.text = parser.App().help();
        return invocation;
    } catch (const CLI::CallForVersion& version) {
        invocation.text = std::string(version.what()) + "\n";
        return invocation;
    } catch (const CLI::ParseError& error) {
        throw UsageError(error.what());
    }
    invocation.options = CheckGlobalOptions(parser.global());
    const std::string leaf = parser.Leaf();
    if (const auto missing = parser.MissingCommand()) throw UsageError(*missing);
    if (leaf == "run") {
        invocation.kind = Invocation::Kind::Script;
        invocation.script = CheckScript(parser.words(), invocation.options, io);
        return invocation;
    }
    if (leaf == "serve") return ServeInvocation(invocation.options, parser.words());
    if (leaf == "library") {
        invocation.kind = Invocation::Kind::Library;
        return invocation;
    }
    if (leaf == "script-from-trace") return ScriptFromTraceInvocation(parser.global(), parser.words(), io);
    invocation.kind = Invocation::Kind::Command;
    invocation.command = CheckCommand(leaf, parser.words(), invocation.options, nullptr, io);
    invocation.command.yes = invocation.options.yes;
    return invocation;
}

}  // namespace vnxcam
