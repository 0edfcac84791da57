// vnxcam: the console's operations from the command line, in scripts and
// across several cameras.
#include <iostream>

#include "cli/program/run.h"
#include "cli/system.h"
#include "device/guarded_call.h"
#include "os/module.h"

int main(int argc, char** argv) {
    os::UseSafeLibrarySearch();
    vnx::ContainUnhandledExceptions("vnxcam");
    vnxcam::sys::HoldClosedStandardStreams();
    vnxcam::sys::UseBinaryStandardStreams();
    vnxcam::sys::CatchInterrupt();
    vnxcam::Io io{std::cin, std::cout, std::cerr};
    io.inputIsConsole = vnxcam::sys::StandardInputIsConsole();
    io.errorIsConsole = vnxcam::sys::StandardErrorIsConsole();
    io.interrupted = vnxcam::sys::InterruptRequested;
    io.interruptEndedRead = vnxcam::sys::InterruptEndedRead;
    io.interruptStatus = vnxcam::sys::InterruptStatus;
    io.interruptName = vnxcam::sys::InterruptName;
    io.interruptCount = vnxcam::sys::InterruptCount;
    io.onInterrupt = vnxcam::sys::OnInterruptThread;
    io.awaitInput = vnxcam::sys::AwaitStandardInput;
    io.wait = vnxcam::sys::WaitUnlessInterrupted;
    return vnxcam::Run(vnxcam::sys::Arguments(argc, argv), io);
}
