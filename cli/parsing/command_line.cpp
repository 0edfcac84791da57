/*
 * Turns the command line, and each line of a script, into a checked command. CommandParser wraps
 * CLI11 around the command tree. Parse collects the words, MissingCommand and Unexpected turn gaps
 * and stray words into usage errors, and Chosen finds the checks of the chosen command, which
 * build it from a Checking context. ParseCommandLine first turns the global option words into
 * GlobalOptions. ScriptLineChecker keeps one script-line parser and one state across lines, and
 * the parser is cleared before each line.
 */
#include "cli/parsing/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "cli/commands/command_tree.h"
#include "cli/commands/flash.h"
#include "cli/commands/i2c.h"
#include "cli/commands/info.h"
#include "cli/commands/registers.h"
#include "cli/commands/script_from_trace.h"
#include "cli/commands/scripts.h"
#include "cli/commands/serve.h"
#include "cli/commands/usage_error.h"
#include "cli/files/numbers.h"
#include "cli/parsing/script_words.h"
#include "os/environment.h"

#ifndef VNXCAM_VERSION
#error "the build defines VNXCAM_VERSION"
#endif

namespace vnxcam {
namespace {

// The largest uint16_t, so the casts of checked device indexes lose nothing.
constexpr std::uint32_t kLargestDeviceIndex = 0xFFFF;
// Both --wait and --call-timeout go up to 86400 seconds, which is one day.
constexpr std::uint32_t kLongestWait = 86400;
// --jobs allows from 1 to 64 workers at once.
constexpr std::uint32_t kMostJobs = 64;
constexpr std::uint32_t kLongestCallTimeout = 86400;

// Every command, in the order that help lists them; each group adds those
// of the command line or of a script line.
void AddCommands(CommandTree& tree) {
    AddInfoCommand(tree);
    AddRegisterCommands(tree);
    AddI2CCommands(tree);
    AddFlashCommands(tree);
    AddScriptCommands(tree);
    AddServeCommand(tree);
    AddScriptFromTraceCommand(tree);
    AddLibraryCommand(tree);
}

// Handed to every Checking as its way of making a checker for script lines with the run's options.
std::unique_ptr<LineChecker> NewScriptLineChecker(const GlobalOptions& options, const std::string& inputHolds) {
    return std::make_unique<ScriptLineChecker>(options, inputHolds);
}

}  // namespace

// The global options' words, as CLI11 collects them.
struct GlobalWords {
    // Kept as text so that CountArgument can check each number under its option's name; an empty
    // string counts as not given, even when an empty value was typed.
    std::string device, devices, library, wait, jobs, expectDevices, stopChannel, callTimeout;
    bool json = false, yes = false, quiet = false, worker = false, live = false;
};

// The command tree in CLI11, for the command line or for script lines.
class CommandParser {
public:
    // m_app is declared before m_tree, so it is built before the tree adds commands to it.
    explicit CommandParser(CommandTree::Lines lines)
        : m_app("vnxcam: the camera controller's operations from the command line", "vnxcam"), m_tree(m_app, lines) {
        // Lets an option of an outer level come after a command's words.
        m_app.fallthrough();
        // Zero is allowed so that a missing command reaches MissingCommand and its own message,
        // rather than a CLI11 error.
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
        // Script lines take only -y; the other global options belong to the whole run.
        if (!m_tree.ForScripts()) AddGlobalOptions();
        AddCommands(m_tree);
    }

    CLI::App& App() { return m_app; }
    const GlobalWords& Global() const { return m_global; }

    // A word that is no command, or a group without its command, is a
    // UsageError listing the commands there.
    void Parse(std::vector<std::string> arguments) {
        // Needed because a ScriptLineChecker reuses one parser for every line.
        m_global = {};  // a parse sets only the words given
        m_tree.ClearWords();
        // CLI11's vector form of parse takes the words from the back.
        std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
        try {
            m_app.parse(arguments);
        } catch (const CLI::ExtrasError&) {
            throw UsageError(Unexpected());
        } catch (const CLI::RequiredError&) {
            // Rethrown when what is missing is not a command: the deepest level needs none, or it
            // already has one.
            if (Deepest()->get_require_subcommand_min() == 0 || !Deepest()->get_subcommands().empty()) throw;
            throw UsageError(Unexpected());
        }
    }

    // Nothing when the words name a whole command.
    std::optional<std::string> MissingCommand() {
        CLI::App* app = Deepest();
        // A command that needs no subcommand is whole; the program itself always needs one.
        if (!app->get_subcommands().empty() || (app != &m_app && app->get_require_subcommand_min() == 0))
            return std::nullopt;
        // For example, a group with read and write under it gives "GROUP: read or write".
        return app == &m_app ? "a command is needed: " + Choices(app) : app->get_name() + ": " + Choices(app);
    }

    // The checks of the command given, after MissingCommand; checking gets
    // its words ("asic read"), for messages.
    const CommandTree::Checks& Chosen(Checking& checking) {
        checking.command = Leaf();
        const CommandTree::Checks* checks = m_tree.Find(Deepest());
        // A chosen command that the tree holds no checks for is no matter of usage, so it raises
        // logic_error.
        if (checks == nullptr) throw std::logic_error(checking.command + " has no check");
        return *checks;
    }

private:
    CLI::App m_app;
    GlobalWords m_global;
    CommandTree m_tree;

    // The words of the leaf command given ("asic read"), empty for none.
    std::string Leaf() const {
        std::string path;
        const CLI::App* app = &m_app;
        while (true) {
            const auto chosen = app->get_subcommands();
            // Follows the first chosen command at each level.
            if (chosen.empty()) return path;
            app = chosen.front();
            path += (path.empty() ? "" : " ") + app->get_name();
        }
    }

    // The last command chosen, or the program itself.
    CLI::App* Deepest() {
        CLI::App* app = &m_app;
        while (!app->get_subcommands().empty()) app = app->get_subcommands().front();
        return app;
    }

    // "read or write": the commands under app.
    static std::string Choices(CLI::App* app) {
        // The filter that accepts all returns every command defined under app, not only the chosen
        // ones; for example, x, y and z give "x, y or z".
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
        // This is the same condition under which MissingCommand gives a message, so the
        // dereference below always finds one.
        const bool needsCommand =
            app->get_subcommands().empty() && (app == &m_app || app->get_require_subcommand_min() > 0);
        if (needsCommand) {
            const std::string where = app == &m_app ? "" : app->get_name() + ": ";
            if (words.empty()) return *MissingCommand();
            // For example: "GROUP: 'foo' is not a command: read or write".
            return where + "'" + words.front() + "' is not a command: " + Choices(app);
        }
        // For example, leftover words a and b give "The following arguments were not expected: a
        // b".
        std::string text = words.size() > 1 ? "The following arguments were not expected:"
                                            : "The following argument was not expected:";
        for (const std::string& word : words) text += " " + word;
        return text;
    }

    void AddGlobalOptions() {
        // These options bind to strings in GlobalWords; their numbers are checked later in
        // CheckGlobalOptions.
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
        // Throws CLI::CallForVersion during the parse, which ParseCommandLine turns into text.
        m_app.set_version_flag("--version", std::string("vnxcam ") + VNXCAM_VERSION);
    }
};

namespace {

// Reads --devices as "all", or as comma-separated indexes and ranges kept in the order given; for
// example, "0,2-3" gives 0, 2 and 3.
DeviceSelection CheckDevices(const std::string& text) {
    DeviceSelection selection;
    if (text == "all") {
        selection.all = true;
        return selection;
    }
    std::size_t start = 0;
    // Runs once more after the last comma, so a trailing comma or an empty item goes to
    // CountArgument as an empty word; start passes the size after the last item.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        // With no dash, substr(0, npos) is the whole item.
        const std::uint32_t first = CountArgument("--devices", item.substr(0, dash), 0, kLargestDeviceIndex);
        const std::uint32_t last = dash == std::string::npos
                                       ? first
                                       : CountArgument("--devices", item.substr(dash + 1), first, kLargestDeviceIndex);
        // last is at most 0xFFFF, so the uint32_t index cannot wrap.
        for (std::uint32_t index = first; index <= last; ++index) {
            // Overlaps count as duplicates too: "0-2,1" fails on 1.
            if (std::find(selection.list.begin(), selection.list.end(), index) != selection.list.end())
                throw UsageError("--devices: device " + std::to_string(index) + " is listed twice");
            selection.list.push_back(static_cast<std::uint16_t>(index));
        }
        start = comma + 1;
    }
    return selection;
}

// Checks run in this order, so --device against --devices is reported before any number, and
// --devices is known before --jobs and --expect-devices need it.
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
        // At most kMostDevicesOfAll, since --devices all tries no more indexes than that.
        options.expectDevices = CountArgument("--expect-devices", words.expectDevices, 1, kMostDevicesOfAll);
    }
    options.worker = words.worker;
    options.live = words.live;
    options.stopChannel = words.stopChannel;
    if (!words.callTimeout.empty()) {
        // The option wins over VNXCAM_CALL_TIMEOUT; without either of them, the 300-second default
        // stays.
        options.callTimeoutSeconds = CountArgument("--call-timeout", words.callTimeout, 0, kLongestCallTimeout);
    } else if (const auto variable = os::EnvironmentVariable("VNXCAM_CALL_TIMEOUT")) {
        options.callTimeoutSeconds = CountArgument("VNXCAM_CALL_TIMEOUT", *variable, 0, kLongestCallTimeout);
    }
    return options;
}

}  // namespace

// The state made here lasts across lines; each Check sets the line number and yes in it.
ScriptLineChecker::ScriptLineChecker(const GlobalOptions& options, const std::string& inputHolds)
    : m_options(options), m_parser(std::make_unique<CommandParser>(CommandTree::Lines::Script)) {
    m_state.inputHolds = inputHolds;
}

ScriptLineChecker::~ScriptLineChecker() = default;

// A line's words through the script line parser and the checks.
Command ScriptLineChecker::Check(const std::vector<std::string>& words, int number, Io& io) {
    CommandParser& parser = *m_parser;
    try {
        // CLI11 errors become a UsageError with CLI11's text, and --help has no meaning on a
        // script line.
        parser.Parse(words);
    } catch (const CLI::CallForHelp&) {
        throw UsageError("--help is no script command");
    } catch (const CLI::ParseError& error) {
        throw UsageError(error.what());
    }
    if (const auto missing = parser.MissingCommand()) throw UsageError(*missing);
    m_state.line = number;
    // A line is confirmed by its own -y or by the run's.
    m_state.yes = parser.Global().yes || m_options.yes;
    Checking checking{{}, m_options, &m_state, io, NewScriptLineChecker};
    const CommandTree::Checks& checks = parser.Chosen(checking);
    Command command = checks.command(checking);
    command.words = checking.command;
    // command.yes holds only the line's -y, while the state that the checks see also has the
    // run's.
    command.yes = parser.Global().yes;
    return command;
}

std::vector<std::string> ScriptLineChecker::Words(std::string_view line) const { return SplitScriptLine(line); }

// Only the exact word counts, wherever it stands, and no parse is made.
bool AsksForJson(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
}

Invocation ParseCommandLine(const std::vector<std::string>& arguments, Io& io) {
    CommandParser parser(CommandTree::Lines::Command);
    try {
        parser.Parse(arguments);
    } catch (const CLI::CallForHelp&) {
        Invocation help;
        help.text = parser.App().help();
        return help;
    } catch (const CLI::CallForVersion& version) {
        Invocation text;
        text.text = std::string(version.what()) + "\n";
        return text;
    } catch (const CLI::ParseError& error) {
        throw UsageError(error.what());
    }
    // Global options are checked before the command is looked for, so their errors are reported
    // first.
    const GlobalOptions options = CheckGlobalOptions(parser.Global());
    if (const auto missing = parser.MissingCommand()) throw UsageError(*missing);
    Checking checking{{}, options, nullptr, io, NewScriptLineChecker};
    const CommandTree::Checks& checks = parser.Chosen(checking);
    // A command with an invocation check of its own builds the whole Invocation; every other
    // command becomes an ordinary one.
    if (checks.invocation) return checks.invocation(checking);
    Invocation invocation;
    invocation.kind = Invocation::Kind::Command;
    invocation.options = options;
    invocation.command = checks.command(checking);
    invocation.command.words = checking.command;
    // Unlike on a script line, the command's yes here is the run's -y.
    invocation.command.yes = options.yes;
    return invocation;
}

}  // namespace vnxcam
