/*
 * Holds the printing rules of a command: an interrupt or a failed stream becomes Interrupted, and
 * --json or --quiet hold back the text.
 */
#include "cli/output/command_env.h"

#include <ostream>

#include "cli/output/interrupted.h"
#include "cli/output/printable.h"

namespace vnxcam {

void CommandEnv::StopIfInterrupted() const {
    if (io.interrupted() || OutputFailed()) throw Interrupted{};
}

bool CommandEnv::OutputFailed() const { return io.out.fail() || io.err.fail(); }

void CommandEnv::Print(const std::string& text) const {
    if (!options.json) io.out << text;
    // Checked even when --json kept the text back, so an earlier failure on either stream also
    // stops the command.
    if (OutputFailed()) throw Interrupted{};
}

void CommandEnv::Inform(const std::string& line) const {
    if (!options.json && !options.quiet) io.err << Printable(line) << '\n';
    if (OutputFailed()) throw Interrupted{};
}

}  // namespace vnxcam
