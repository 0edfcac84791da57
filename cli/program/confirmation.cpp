/*
 * Builds the confirmation question for commands with a danger text: the danger and its target, or
 * for a script each such line as name:number: danger target, joined by semicolons and ending in a
 * question mark. Nothing is asked when the options' yes is set, a command's own yes is set, or
 * nothing is dangerous.
 */
#include "cli/program/confirmation.h"

namespace vnxcam {
namespace {

std::string Target(const GlobalOptions& options) {
    // A single device wins over a device set; a list {3, 7} gives devices 3, 7.
    if (options.device) return "device " + std::to_string(*options.device);
    if (!options.devices) return "the camera";
    if (options.devices->all) return "every device";
    std::string list;
    for (std::uint16_t device : options.devices->list) list += (list.empty() ? "" : ", ") + std::to_string(device);
    return (options.devices->list.size() == 1 ? "device " : "devices ") + list;
}

}  // namespace

std::optional<std::string> ConfirmationQuestion(const Invocation& invocation) {
    const GlobalOptions& options = invocation.options;
    if (options.yes) return std::nullopt;
    const auto ask = [&](const Command& command) { return command.danger + " " + Target(options); };
    if (invocation.kind == Invocation::Kind::Command) {
        if (!invocation.command.danger.empty() && !invocation.command.yes) return ask(invocation.command) + "?";
        return std::nullopt;
    }
    std::string question;
    for (const ScriptLine& line : invocation.script.lines) {
        if (line.command.danger.empty() || line.command.yes) continue;
        question += (question.empty() ? "" : "; ") + invocation.script.name + ":" + std::to_string(line.number) + ": " +
                    ask(line.command);
    }
    if (question.empty()) return std::nullopt;
    return question + "?";
}

}  // namespace vnxcam
