// The command line and the script lines of vnxcam, parsed with CLI11 and
// checked strictly: the result needs nothing but the library to run.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "cli/output/command_env.h"
#include "cli/output/io.h"

namespace vnxcam {

// --devices all tries the indexes from 0 below this.
constexpr std::uint16_t kMostDevicesOfAll = 16;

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
    enum class Kind { Text, Command, Script, Serve, Library };
    Kind kind = Kind::Text;
    std::string text;  // the help or the version, for Kind::Text
    GlobalOptions options;
    bool verbose = false;  // serve: each failed request's message on standard error too
    Command command;
    Script script;
};

struct ScriptContext;

// Script lines checked one after another, each against what the lines before
// it do (the I2C configuration, the files they create, the selected device).
class ScriptLineChecker {
public:
    // inputHolds names what standard input holds ("the script"), empty when
    // a line may read it.
    ScriptLineChecker(const GlobalOptions& options, const std::string& inputHolds);
    ~ScriptLineChecker();
    ScriptLineChecker(const ScriptLineChecker&) = delete;
    ScriptLineChecker& operator=(const ScriptLineChecker&) = delete;

    // The command of line number's words; a UsageError for a bad line.
    Command Check(const std::vector<std::string>& words, int number, Io& io);

private:
    const GlobalOptions& m_options;
    std::unique_ptr<ScriptContext> m_context;
};

// Throws UsageError for a bad command line; a bad script line is recorded
// in script.errors (every one of them, not only the first).
Invocation ParseCommandLine(const std::vector<std::string>& arguments, Io& io);

// Whether the words ask for JSON output, for reporting a command line that
// does not parse.
bool AsksForJson(const std::vector<std::string>& arguments);

}  // namespace vnxcam
