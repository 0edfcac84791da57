// A mistake in the command line, a script or an input file: found before
// anything is sent to the library, reported as one line, exit status 2.
#pragma once

#include <stdexcept>
#include <string>

namespace vnxcam {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vnxcam
