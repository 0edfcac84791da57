#include "cli/commands/actions.h"

#include <variant>
#include <vector>

#include "cli/camera/camera.h"
#include "cli/commands/flash.h"
#include "cli/commands/i2c.h"
#include "cli/commands/info.h"
#include "cli/commands/registers.h"
#include "cli/commands/scripts.h"
#include "cli/engines/flash_erase.h"
#include "cli/engines/flash_reader.h"
#include "cli/engines/flash_verifier.h"
#include "cli/engines/flash_writer.h"
#include "cli/output/hex.h"

namespace vnxcam {

std::string ReleaseText(std::uint16_t release) { return Hex("%02x", release >> 8) + "." + Hex("%02x", release & 0xFF); }

// A result outside the library's plain values is named: in the failure it
// caused, or on a line of its own.
Outcome Execute(const Command& command, CommandEnv& env) {
    env.StopIfInterrupted();
    camera::TakeOddResults();
    Outcome outcome =
        std::visit([&](const auto& action) { return Run(action, command.words, env); }, command.action);
    const std::vector<std::string> odd = camera::TakeOddResults();
    if (!outcome.ok && !odd.empty()) outcome.error += "; " + camera::Joined(odd);
    if (outcome.ok)
        for (const std::string& note : odd) env.Inform(command.words + ": " + note);
    return outcome;
}

}  // namespace vnxcam
