// A mistake in the command line, a script or an input file: found before
// anything is sent to the library, reported as one line, exit status 2.
// What the files layer finds wrong with an input (InputError) counts as one
// while the checks run.
#pragma once

#include <string>

#include "cli/files/input_error.h"

namespace vnxcam {

class UsageError : public InputError {
public:
    using InputError::InputError;
};

}  // namespace vnxcam
