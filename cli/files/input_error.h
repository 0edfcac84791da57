// What is wrong with an input the user gave (a file, a number, a layout),
// as one line that names it: a mistake in the command line when the checks
// find it, a failure of the command when a file read as it runs has
// changed since.
#pragma once

#include <stdexcept>
#include <string>

#include "cli/output/printable.h"

namespace vnxcam {

// The message is kept printable, so that no byte of a name or a file cuts it
// short or reaches the terminal as a control.
class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& message) : std::runtime_error(Printable(message)) {}
};

}  // namespace vnxcam
