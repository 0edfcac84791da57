// Running one checked command against the library, within a session that
// has initialized it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "cli/parsing/command_line.h"
#include "cli/camera/interrupted.h"
#include "cli/output/io.h"

namespace vnxcam {


struct Outcome {
    bool ok = true;
    bool usage = false;            // a failure of bad input, found only now (exit 2)
    std::string error;             // what failed, when not ok
    Json fields = Json::object();  // what --json adds beside "device" and "ok"
};

// What a command runs with: the streams, the run's options and the selected
// device, and the way it prints.
struct CommandEnv {
    Io& io;
    const GlobalOptions& options;
    std::optional<std::uint16_t> device;  // the selected device, if any

    void StopIfInterrupted() const;
    bool OutputFailed() const;
    // A result on standard output; with --json the fields stand for it.
    // Both stop the work when their stream fails.
    void Print(const std::string& text) const;
    // An informational line on standard error, left out by --quiet and --json.
    void Inform(const std::string& line) const;
};

Outcome Execute(const Command& command, CommandEnv& env);

// The library calls that a register write makes with these blocks, one
// text each in the trace's form, for a dry run; what only the device can
// tell is named: "old" for what a masked write reads first.
std::vector<std::string> PlannedCalls(const WriteRegisters& write, const std::vector<Block>& blocks);

// What --json prints for an outcome: first's fields, then the device, the
// line of a script, whether it went well, what failed, and the outcome's
// own fields.
Json ResultObject(const Outcome& outcome, std::optional<std::uint16_t> device, std::optional<int> line,
                  Json first = Json::object());

// One JSON object as one line: text that is not UTF-8 becomes U+FFFD.
// Every line vnxcam prints is made here: once the library in use is our
// simulator, each ends with "simulated": true, so that no script takes a
// simulated module's answer for a camera's.
std::string JsonLine(Json object);

// What the actions share.
// After a flash write or erase that failed with the protection as it stood:
// the library cannot tell a protected flash from a failed call.
inline constexpr const char* kMayBeProtected = " (the flash may be write-protected: flash protect off first)";
Outcome Failure(const std::string& command, const std::string& what);
std::string Hex(const char* format, unsigned value);
// A release number as info prints it: "01.00".
std::string ReleaseText(std::uint16_t release);
// The flash size the library reports, or a failure for one of 0 or less.
std::optional<std::uint32_t> FlashBytes(const std::string& command, Outcome& failure);

}  // namespace vnxcam
