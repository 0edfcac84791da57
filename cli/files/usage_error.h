// A mistake in the command line, a script or an input file: found before
// anything is sent to the library, reported as one line, exit status 2.
#pragma once

#include <stdexcept>
#include <string>

#include "cli/output/printable.h"

namespace vnxcam {

// The message is kept printable, so that no byte of a name or a file cuts it
// short or reaches the terminal as a control.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(Printable(message)) {}
};

}  // namespace vnxcam
