// vnxcam: the console's operations from the command line, in scripts and
// across several cameras.
#include <iostream>

#include "cli/program/run.h"
#include "device/guarded_call.h"
#include "os/console.h"
#include "os/module.h"
#include "os/stop_signal.h"

int main(int argc, char** argv) {
    os::UseSafeLibrarySearch();
    vnx::ContainUnhandledExceptions("vnxcam");
    os::HoldClosedStandardStreams();
    os::UseBinaryStandardStreams();
    os::CatchInterrupt();
    // From here on the run reaches the streams and interruptions only through io. That is why
    // RunServe can wrap interrupted, interruptStatus and the others so that they also react to a
    // stop request.
    vnxcam::Io io{std::cin, std::cout, std::cerr};
    io.inputIsConsole = os::StandardInputIsConsole();
    io.errorIsConsole = os::StandardErrorIsConsole();
    io.interrupted = os::InterruptRequested;
    io.interruptEndedRead = os::InterruptEndedRead;
    io.interruptStatus = os::InterruptStatus;
    io.interruptName = os::InterruptName;
    io.interruptCount = os::InterruptCount;
    io.onInterrupt = os::OnInterruptThread;
    io.awaitInput = os::AwaitStandardInput;
    io.wait = os::WaitUnlessInterrupted;
    return vnxcam::Run(os::Arguments(argc, argv), io);
}
