// The command line and the script lines of vnxcam, parsed with CLI11 and
// checked strictly: the result needs nothing but the library to run. The
// global options are parsed here; each command, with its options and its
// check, is its group's (commands/command_tree.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands/checking.h"
#include "cli/commands/command.h"
#include "cli/commands/invocation.h"
#include "cli/output/command_env.h"
#include "cli/output/io.h"

namespace vnxcam {

class CommandParser;

// Script lines checked one after another, each against what the lines before
// it do (the I2C configuration, the files they create, the selected device).
class ScriptLineChecker final : public LineChecker {
public:
    // inputHolds names what standard input holds ("the script"), empty when
    // a line may read it.
    ScriptLineChecker(const GlobalOptions& options, const std::string& inputHolds);
    ~ScriptLineChecker() override;
    ScriptLineChecker(const ScriptLineChecker&) = delete;
    ScriptLineChecker& operator=(const ScriptLineChecker&) = delete;

    // The command of line number's words; a UsageError for a bad line.
    Command Check(const std::vector<std::string>& words, int number, Io& io) override;
    std::vector<std::string> Words(std::string_view line) const override;

private:
    const GlobalOptions& m_options;
    ScriptState m_state;
    // Made once for all the lines: making one costs more than a parse.
    std::unique_ptr<CommandParser> m_parser;
};

// Throws UsageError for a bad command line; a bad script line is recorded
// in script.errors (every one of them, not only the first).
Invocation ParseCommandLine(const std::vector<std::string>& arguments, Io& io);

// Whether the words ask for JSON output, for reporting a command line that
// does not parse.
bool AsksForJson(const std::vector<std::string>& arguments);

}  // namespace vnxcam
