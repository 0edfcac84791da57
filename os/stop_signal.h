// The stop signal: Ctrl+C, and what else asks a program to end (SIGTERM
// and SIGHUP on POSIX; Ctrl+Break and the console closing on Windows and
// under Wine), caught once for the whole program and read as a flag. One
// implementation per system (stop_signal_posix.cpp,
// stop_signal_windows.cpp).
#pragma once

#include <chrono>
#include <string>

namespace os {

// From now on those only set a flag, read with InterruptRequested. A
// closed pipe makes writes fail instead of ending the program.
void CatchInterrupt();
// The routine CatchInterrupt registers for the console's events (Windows;
// null elsewhere), for a test that calls it as the system would.
void* ConsoleEventRoutine();
bool InterruptRequested();
// From now on as if the interrupt that gives this exit status had been
// caught (a bench's worker, told by its parent).
void InterruptAs(int status);
// Waits that long, ending at once when one of those comes (or came before);
// whether the whole time passed.
bool WaitUnlessInterrupted(std::chrono::milliseconds time);
// The exit status for what was caught: 130 for Ctrl+C, 128 plus the signal
// number for a signal.
int InterruptStatus();
// How many of those came so far.
int InterruptCount();
// Has look run on the thread of each one after it was counted, where the
// system runs them on a thread of their own (Windows); does nothing
// elsewhere.
void OnInterruptThread(void (*look)());
// What was caught, as a person knows it ("SIGTERM"); empty for Ctrl+C.
std::string InterruptName();
// Whether an interrupt ended the read of standard input that just came back
// with nothing. A Windows console ends the read before the handler's thread
// has run, so there this waits a moment for it.
bool InterruptEndedRead();

}  // namespace os
