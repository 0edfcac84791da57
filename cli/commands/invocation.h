// What a command line asks for once it is parsed and checked: a text to
// print, one command, a script, serve, or a command that needs no library
// session.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "cli/output/command_env.h"
#include "cli/output/outcome.h"
#include "cli/output/io.h"

namespace vnxcam {

struct ScriptLine {
    int number = 0;
    Command command;
};

struct ScriptError {
    int line = 0;
    std::string message;  // "SCRIPT:LINE: message"
};

struct Script {
    std::string name;  // as given, "-" for standard input
    std::vector<ScriptLine> lines;
    std::vector<ScriptError> errors;  // one per bad line
    bool keepGoing = false;
    bool dryRun = false;
};

struct Invocation {
    enum class Kind { Text, Command, Script, Serve, Standalone };
    Kind kind = Kind::Text;
    std::string text;  // the help or the version, for Kind::Text
    GlobalOptions options;
    bool verbose = false;  // serve: each failed request's message on standard error too
    Command command;
    Script script;
    // Kind::Standalone: the whole run of a command that needs no library
    // session (library, script-from-trace), giving the exit status; a
    // UsageError is bad input, as when checked.
    std::function<int(Io&)> standalone;
};

}  // namespace vnxcam
