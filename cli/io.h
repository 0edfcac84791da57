// The streams and the console facts one run of vnxcam works with: the real
// ones in the program, string streams in the tests.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace vnxcam {

struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inputIsConsole = false;
    bool errorIsConsole = false;
    // Whether Ctrl+C was pressed.
    std::function<bool()> interrupted = [] { return false; };
};

// The whole content of a file, or of standard input for "-"; nothing when it
// cannot be read.
std::optional<std::string> ReadInput(const std::string& path, Io& io);

}  // namespace vnxcam
