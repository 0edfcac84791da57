/*
 * Turns the words of the command line into an exit status. Run reads standard input in advance
 * when --jobs may need to hand it to workers, parses the words and passes the Invocation to
 * RunChecked. RunChecked goes through a fixed order: text, script errors, warnings, dry run,
 * standalone commands, the library load, serve, confirmation, then --jobs or a plain session.
 * ReportUsage prints every usage error and also writes a JSON line under --json. Flushed turns a
 * failed write into status 1.
 */
#include "cli/program/run.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "cli/commands/scripts.h"
#include "cli/output/json_line.h"
#include "cli/parsing/command_line.h"
#include "cli/camera/call_watch.h"
#include "cli/camera/library.h"
#include "cli/program/confirmation.h"
#include "cli/program/jobs.h"
#include "cli/program/serve.h"
#include "cli/output/printable.h"
#include "cli/program/session.h"
#include "cli/files/input_error.h"

namespace vnxcam {
namespace {

// On standard error after where ("vnxcam: "); in JSON the message alone,
// as every error there is.
void ReportUsage(const std::string& where, const std::string& message, bool json, Io& io,
                 std::optional<int> line = std::nullopt) {
    // Under --json the error also goes to standard output as an object with a null device and, for
    // a script error, its line.
    io.err << Printable(where + message) << '\n';
    if (!json) return;
    Json object;
    object["device"] = nullptr;
    if (line) object["line"] = *line;
    object["ok"] = false;
    object["error"] = message;
    io.out << JsonLine(object) << '\n';
}

bool UsesStandardInput(const Invocation& invocation) {
    if (invocation.kind == Invocation::Kind::Command) return invocation.command.readsStandardInput;
    // A script named "-" is itself read from standard input.
    if (invocation.script.name == "-") return true;
    for (const ScriptLine& line : invocation.script.lines)
        if (line.command.readsStandardInput) return true;
    return false;
}

// Asks once on standard error when both it and standard input are consoles.
// 0 to go on, else the exit status.
int Confirmation(const Invocation& invocation, Io& io) {
    const auto question = ConfirmationQuestion(invocation);
    if (!question) return 0;
    // The answer cannot be asked for when standard input carries the command's data or either
    // stream is not a console, so the run is refused with status 2.
    if (!io.inputIsConsole || !io.errorIsConsole || UsesStandardInput(invocation)) {
        ReportUsage("vnxcam: ", *question + " Give --yes to confirm.", invocation.options.json, io);
        return 2;
    }
    io.err << Printable(*question) << " [y/N] " << std::flush;
    std::string answer;
    // End of input and an empty line both count as no answer; a read ended by an interruption
    // gives the interrupt status and does nothing.
    const bool answered = std::getline(io.in, answer) && !answer.empty();
    if (io.interrupted() || (!answered && io.interruptEndedRead())) {
        io.err << '\n';
        ReportUsage("vnxcam: ", "interrupted; nothing was done", invocation.options.json, io);
        return io.interruptStatus();
    }
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    // Only these four spellings confirm; anything else, an empty answer included, exits with
    // status 2.
    if (answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes") return 0;
    ReportUsage("vnxcam: ", "not confirmed; nothing was done", invocation.options.json, io);
    return 2;
}

// What the checks warn of, on standard error before anything runs.
void Warn(const Invocation& invocation, Io& io) {
    if (invocation.options.quiet) return;
    for (const std::string& warning : invocation.command.warnings)
        io.err << "vnxcam: warning: " << Printable(warning) << '\n';
    for (const ScriptLine& line : invocation.script.lines)
        for (const std::string& warning : line.command.warnings)
            io.err << Printable(invocation.script.name) << ":" << line.number << ": warning: " << Printable(warning)
                   << '\n';
}

// input: what standard input held, for the workers of --jobs.
int RunChecked(const Invocation& invocation, Io& io, const std::vector<std::string>& arguments,
               const std::string& input) {
    if (invocation.kind == Invocation::Kind::Text) {
        io.out << invocation.text;
        return 0;
    }
    if (invocation.kind == Invocation::Kind::Script) {
        const Script& script = invocation.script;
        // Every script error is reported before the run stops with status 2.
        for (const ScriptError& error : script.errors)
            ReportUsage("", error.message, invocation.options.json, io, error.line);
        if (!script.errors.empty()) return 2;
    }
    Warn(invocation, io);
    if (invocation.kind == Invocation::Kind::Script) {
        const Script& script = invocation.script;
        // A dry run returns before the library is loaded.
        if (script.dryRun) {
            ReportDryRun(script, invocation.options, io);
            return 0;
        }
    }
    // Standalone commands never load the library.
    if (invocation.kind == Invocation::Kind::Standalone) return invocation.standalone(io);
    if (io.interruptCount)
        watch::Start({invocation.options.callTimeoutSeconds, io.interruptCount, io.interruptStatus, io.onInterrupt},
                     io.err);
    if (const auto unusable = library::Load(invocation.options)) {
        ReportUsage("vnxcam: ", *unusable, invocation.options.json, io);
        return 1;
    }
    // Serve returns before the single confirmation because each request is checked on its own.
    if (invocation.kind == Invocation::Kind::Serve) return RunServe(invocation, io);
    // Confirmation comes before RunJobs, which gives every worker --yes.
    if (const int refused = Confirmation(invocation, io)) return refused;
    if (invocation.options.jobs) return RunJobs(invocation, arguments, UsesStandardInput(invocation) ? input : "", io);
    return RunSession(invocation, io);
}

// --jobs hands standard input to each worker: when a word may name it, it
// is read here, once, before anything else reads it.
bool KeepsInput(const std::vector<std::string>& arguments) {
    // True only when some word starts with "--jobs" (either form) and some word is exactly "-".
    const auto has = [&](const char* word) {
        return std::find(arguments.begin(), arguments.end(), word) != arguments.end();
    };
    const bool jobs = std::any_of(arguments.begin(), arguments.end(),
                                  [](const std::string& word) { return word.rfind("--jobs", 0) == 0; });
    return jobs && has("-");
}

// A run that wrote everything it had to write, or status 1.
int Flushed(int status, Io& io) {
    // A status that is already nonzero is returned unchanged. When only standard output failed,
    // the message names output; when standard error failed as well, nothing more is written.
    io.out.flush();
    if (status != 0 || (!io.out.fail() && !io.err.fail())) return status;
    if (!io.err.fail()) io.err << "vnxcam: cannot write to standard " << (io.out.fail() ? "output" : "error") << '\n';
    return 1;
}

}  // namespace

int Run(const std::vector<std::string>& arguments, Io& io) {
    library::NewRun();
    std::string input;
    // Read before parsing, because parsing may itself read standard input; the parse and the
    // session then read this saved copy through keptIo.
    if (KeepsInput(arguments)) input.assign(std::istreambuf_iterator<char>(io.in), std::istreambuf_iterator<char>());
    std::istringstream kept(input);
    Io keptIo{kept,          io.out,         io.err,          io.inputIsConsole, io.errorIsConsole, io.interrupted,
              io.interruptEndedRead, io.interruptStatus, io.interruptName, io.wait, io.interruptCount, io.onInterrupt};
    Io& used = KeepsInput(arguments) ? keptIo : io;
    try {
        return Flushed(RunChecked(ParseCommandLine(arguments, used), used, arguments, input), used);
    } catch (const InputError& error) {
        // AsksForJson looks at the raw words, since the failed parse produced no options.
        ReportUsage("vnxcam: ", error.what(), AsksForJson(arguments), used);
        return Flushed(2, used);
    }
}

}  // namespace vnxcam
