/*
 * Builds the run command, which checks a whole script into a Script, and the device and delay
 * commands that only script lines can use. It also writes a dry run's report and runs device and
 * delay lines. One ScriptWords per tree receives what CLI11 parses. The callbacks given to the
 * tree turn those words into an Invocation or a Command when a command line or script line is
 * checked.
 */
#include "cli/commands/scripts.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/camera/camera.h"
#include "cli/commands/command_tree.h"
#include "cli/commands/usage_error.h"
#include "cli/engines/register_transfers.h"
#include "cli/files/dump_input.h"
#include "cli/files/input_file.h"
#include "cli/files/numbers.h"
#include "cli/output/interrupted.h"
#include "cli/output/json_line.h"
#include "cli/output/printable.h"

namespace vnxcam {
namespace {

// The highest index a device line accepts; it is the largest std::uint16_t, so the cast in
// CheckDevice loses nothing.
constexpr std::uint32_t kLargestDeviceIndex = 0xFFFF;

// Raw text that CLI11 stores for run, device and delay, shared by their callbacks; numbers stay
// strings until a check converts them within its own range.
struct ScriptWords {
    std::string script, index, milliseconds;
    bool keepGoing = false, dryRun = false;
};

// Checks every line rather than stopping at the first bad one: each line's InputError (a
// UsageError is one) is collected with its number, so one bad line does not hide the ones after
// it.
Script CheckScript(const Checking& checking, const ScriptWords& words) {
    Script script;
    script.name = words.script;
    script.keepGoing = words.keepGoing;
    script.dryRun = words.dryRun;
    std::string problem;
    const auto text = ReadInput(words.script, checking.io, problem);
    // A script that cannot be read at all is a single usage error, not a line error.
    if (!text) throw UsageError(problem);
    const std::unique_ptr<LineChecker> checker =
        checking.newLineChecker(checking.options, words.script == "-" ? "the script" : "");
    std::string_view rest = WithoutByteOrderMark(*text);
    // Numbers count every line, blank and comment lines included, so an error names the file's own
    // line; a final newline adds no empty line because rest is then empty.
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // With no newline left, the last line takes the rest and the loop ends; otherwise the
        // newline is dropped with the line.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        try {
            const std::vector<std::string> lineWords = checker->Words(line);
            if (lineWords.empty()) continue;
            script.lines.push_back({number, checker->Check(lineWords, number, checking.io)});
        } catch (const InputError& error) {
            // Each message reads SCRIPT:LINE: followed by the checker's text, e.g. steps.txt:4:
            // and then the text.
            script.errors.push_back({number, words.script + ":" + std::to_string(number) + ": " + error.what()});
        }
    }
    return script;
}

// A device line selects the device of the lines after it, which configure
// their own I2C channel.
Command CheckDevice(const Checking& checking, const ScriptWords& words) {
    // CountArgument bounds N to 0..65535, so the cast to std::uint16_t is exact.
    const auto index = static_cast<std::uint16_t>(CountArgument("N", words.index, 0, kLargestDeviceIndex));
    checking.script->i2c = std::nullopt;
    checking.script->device = index;
    if (checking.options.devices) throw UsageError("device lines cannot be used with --devices");
    Command command;
    command.action = SelectDevice{index};
    return command;
}

void AddRun(CommandTree& tree, const std::shared_ptr<ScriptWords>& words) {
    CLI::App* run = tree.Root().add_subcommand(
        "run",
        "Run a script: one command a line (no global options; --yes allowed), device N selects a device, "
        "delay MS waits");
    run->add_option("SCRIPT", words->script, "The script, or - for standard input")->required();
    run->add_flag("--keep-going", words->keepGoing, "Run every line, exit 1 if any failed");
    run->add_flag("--dry-run", words->dryRun,
                  "Only check the script; print the calls of its register writes and the delays in all");
    run->footer(
        "The whole script is checked before its first line runs, and runs in one library session, so the\n"
        "selected device, flash size, protection and I2C configuration last from line to line. Words split at\n"
        "blanks; double quotes group words; a backslash is an ordinary character; # begins a comment.");
    // The script is checked here, while the command line is checked, so a bad line stops the run
    // before any line reaches the library.
    tree.AddInvocation(run, [words](const Checking& checking) {
        Invocation invocation;
        invocation.kind = Invocation::Kind::Script;
        invocation.options = checking.options;
        invocation.script = CheckScript(checking, *words);
        return invocation;
    });
}

void AddScriptLineCommands(CommandTree& tree, const std::shared_ptr<ScriptWords>& words) {
    CLI::App* device = tree.Root().add_subcommand("device", "Select device N for the following lines");
    device->add_option("N", words->index, "Device index")->required();
    tree.Add(device, [words](const Checking& checking) { return CheckDevice(checking, *words); });
    CLI::App* delay = tree.Root().add_subcommand("delay", "Wait MS milliseconds, 1 to 600000");
    delay->add_option("MS", words->milliseconds, "Milliseconds")->required();
    // The delay must be 1 to kLongestDelay ms, so a zero delay is a usage error.
    tree.Add(delay, [words](const Checking&) {
        Command command;
        command.action = Delay{CountArgument("MS", words->milliseconds, 1, kLongestDelay)};
        return command;
    });
}

}  // namespace

void AddScriptCommands(CommandTree& tree) {
    const auto words = tree.NewWords<ScriptWords>();
    // Script lines get device and delay and the command line gets run, so run cannot appear inside
    // a script.
    if (tree.ForScripts()) {
        AddScriptLineCommands(tree, words);
    } else {
        AddRun(tree, words);
    }
}

void ReportDryRun(const Script& script, const GlobalOptions& options, Io& io) {
    // The sums are 64-bit so that many long delays cannot wrap.
    std::uint64_t delays = 0, waits = 0;
    for (const ScriptLine& line : script.lines) {
        if (const auto* delay = std::get_if<Delay>(&line.command.action)) delays += delay->milliseconds;
        const auto* write = std::get_if<WriteRegisters>(&line.command.action);
        if (write == nullptr) continue;
        const std::vector<std::string> calls = PlannedCalls(
            *write, write->from.empty() ? write->blocks : ReadDumpInput(write->lastRegister, write->from, io));
        for (const std::string& call : calls)
            if (call.rfind("wait ", 0) == 0) waits += write->writeTime;
        if (options.json) {
            io.out << JsonLine({{"device", nullptr}, {"line", line.number}, {"ok", true}, {"calls", calls}}) << '\n';
            continue;
        }
        for (const std::string& call : calls)
            io.out << Printable(script.name) << ":" << line.number << ": " << call << "\r\n";
    }
    const std::size_t count = script.lines.size();
    if (options.json) {
        Json object;
        object["device"] = nullptr;
        object["ok"] = true;
        object["commands"] = count;
        if (delays + waits != 0) object["delay_ms"] = delays + waits;
        io.out << JsonLine(object) << '\n';
    } else if (!options.quiet) {
        io.err << Printable(script.name) << ": " << count << (count == 1 ? " command" : " commands") << " checked";
        // E.g. 3 lines with one 500 ms delay and two 10 ms waits print "s.txt: 3 commands checked,
        // 520 ms of delays and write waits".
        if (delays + waits != 0)
            io.err << ", " << delays + waits << " ms of " << (waits == 0 ? "delays" : "delays and write waits");
        io.err << '\n';
    }
}

Outcome Run(const SelectDevice& select, const std::string& command, CommandEnv& env) {
    // A refused index leaves env.device unchanged and is named in the --json fields.
    if (!camera::SelectDevice(select.index)) {
        Outcome outcome = Failure(command, "the library refused device " + std::to_string(select.index));
        outcome.fields["device"] = select.index;
        return outcome;
    }
    env.device = select.index;
    return {};
}

Outcome Run(const Delay& delay, const std::string&, CommandEnv& env) {
    // An interrupted wait throws Interrupted instead of returning an ordinary Outcome.
    if (!WaitUnlessInterrupted(env.io, std::chrono::milliseconds(delay.milliseconds))) throw Interrupted{};
    return {};
}

}  // namespace vnxcam
