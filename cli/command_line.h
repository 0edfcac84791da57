// The command line and the script lines of vnxcam, parsed with CLI11 and
// checked strictly: the result needs nothing but the library to run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/io.h"

namespace vnxcam {

// --devices all tries the indexes from 0 below this.
constexpr std::uint16_t kMostDevicesOfAll = 16;

struct DeviceSelection {
    bool all = false;                 // from 0 upward while the library accepts the index
    std::vector<std::uint16_t> list;  // otherwise these, in this order
};

struct GlobalOptions {
    std::optional<std::uint16_t> device;
    std::optional<DeviceSelection> devices;
    bool json = false;
    bool yes = false;
    bool quiet = false;
};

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
    enum class Kind { Text, Command, Script };
    Kind kind = Kind::Text;
    std::string text;  // the help or the version, for Kind::Text
    GlobalOptions options;
    Command command;
    Script script;
};

// Throws UsageError for a bad command line; a bad script line is recorded
// in script.errors (every one of them, not only the first).
Invocation ParseCommandLine(const std::vector<std::string>& arguments, Io& io);

// The files that commands read, as checked and again when they run; a
// UsageError names the file and what is wrong with it.
std::vector<std::uint8_t> ReadImage(const std::string& command, const std::string& file, Io& io);
std::vector<Block> ReadDumpInput(std::uint32_t lastRegister, const std::string& from, Io& io);

// path with each {D} replaced by the device index, or x for none.
std::string ExpandDevice(const std::string& path, std::optional<std::uint16_t> device);

// Whether the words ask for JSON output, for reporting a command line that
// does not parse.
bool AsksForJson(const std::vector<std::string>& arguments);

}  // namespace vnxcam
