// What a command's check works with: the global options, what the lines of
// a script before it did, and the files it reads. A mistake is a
// UsageError; nothing is sent to the library.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands/command.h"
#include "cli/output/command_env.h"
#include "cli/output/outcome.h"
#include "cli/output/io.h"

namespace vnxcam {

// A file that a line of a script creates.
struct CreatedFile {
    int line = 0;
    bool backup = false;
};

// What the lines before this one did, for checking a script line.
struct ScriptState {
    std::optional<I2CSetup> i2c;  // the last I2C configuration
    std::string inputHolds;       // what standard input holds, if anything
    bool flashSizeSet = false;
    std::optional<std::uint16_t> device;         // from the last device line
    std::map<std::string, CreatedFile> created;  // by name, {D} filled in
    int line = 0;                                // the line being checked
    bool yes = false;                            // whether it has --yes
};

// Script lines checked one after another, each against what the lines
// before it do; the parser provides it (parsing/command_line.h).
class LineChecker {
public:
    virtual ~LineChecker() = default;
    // The words of a line of a script file; a UsageError for a bad line.
    virtual std::vector<std::string> Words(std::string_view line) const = 0;
    // The command of line number's words; a UsageError for a bad line.
    virtual Command Check(const std::vector<std::string>& words, int number, Io& io) = 0;
};
// inputHolds names what standard input holds ("the script"), empty when a
// line may read it.
using NewLineChecker =
    std::function<std::unique_ptr<LineChecker>(const GlobalOptions& options, const std::string& inputHolds)>;

struct Checking {
    std::string command;  // the words of the command, "flash write", for messages
    const GlobalOptions& options;
    ScriptState* script;  // null on the command line
    Io& io;
    NewLineChecker newLineChecker;
};

// Whether an earlier line of the script writes file.
bool WrittenEarlier(const ScriptState* script, const std::string& file);

// A file that this line creates, against those that earlier lines create:
// none replaces a backup, and another file only with --yes on this line.
void CheckCreated(const std::string& name, const std::string& file, bool backup, ScriptState* script);

// The files that a FILE with {D} names for the devices a run may select.
std::vector<std::string> DeviceFiles(const std::string& path, const GlobalOptions& options,
                                     const ScriptState* script);

// A file written for each device must hold {D} with --devices.
void CheckPerDevice(const std::string& name, const std::string& path, const GlobalOptions& options);

// A backup PATH: a new file, for every device it may be made for.
void CheckBackup(const std::string& path, const Checking& checking);

// An output of flash read: refused, or a new file, or one to replace with
// --yes; in a script none that another line makes. The existing files it
// would replace.
std::vector<std::string> CheckReadOutput(const std::string& name, const std::string& path, const Checking& checking);

}  // namespace vnxcam
