// The streams and the console facts one run of vnxcam works with: the real
// ones in the program, string streams in the tests.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace vnxcam {

struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inputIsConsole = false;
    bool errorIsConsole = false;
    // Whether Ctrl+C was pressed, or a signal asked the program to end.
    std::function<bool()> interrupted = [] { return false; };
    // The same after a read of standard input that came back with nothing,
    // waiting for an interrupt that may be on its way.
    std::function<bool()> interruptEndedRead = [] { return false; };
    // The exit status for that, and what it was ("SIGTERM"; empty for Ctrl+C).
    std::function<int()> interruptStatus = [] { return 130; };
    std::function<std::string()> interruptName = [] { return std::string(); };
    // Waits that long, or ends at once when interrupted; whether the whole
    // time passed. Empty: waits in steps of a millisecond, asking
    // interrupted between them.
    std::function<bool(std::chrono::milliseconds)> wait = {};
    // How many interrupts came so far; the program watches each library
    // call with it (cli/camera/call_watch.h), the tests do not.
    std::function<int()> interruptCount = {};
    // Has a function run on the thread of each interrupt, where the system
    // runs one there (Windows); empty elsewhere.
    std::function<void(void (*)())> onInterrupt = {};
    // Looks up to that long whether input has come, before a read that
    // would sleep until it comes (os::AwaitStandardInput); empty in tests.
    std::function<void(std::chrono::microseconds)> awaitInput = {};
};

// io.wait, or its steps when it is empty.
bool WaitUnlessInterrupted(const Io& io, std::chrono::milliseconds time);

}  // namespace vnxcam
