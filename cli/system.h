// What differs between Windows and POSIX for vnxcam: the command line, the
// standard streams, files by UTF-8 name, and the signals and console events
// that stop a run. One implementation per system (system_windows.cpp,
// system_posix.cpp), chosen by the build.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vnxcam::sys {

// The arguments after the program's name, as UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);

// Standard input and output carry bytes unchanged (CR LF stays CR LF).
void UseBinaryStandardStreams();
// A standard stream that was closed is given a file that fails every write,
// so that no file the program opens later takes its place.
void HoldClosedStandardStreams();

bool StandardInputIsConsole();
bool StandardErrorIsConsole();

// From now on Ctrl+C, and what else asks a program to end (SIGTERM and
// SIGHUP; Ctrl+Break and closing the console on Windows), only set a flag,
// read with InterruptRequested. A closed pipe makes writes fail instead of
// ending the program.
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
// Looks for most at whether standard input has something to read, before
// a read that would otherwise sleep until it has: an answer that comes
// back at once is then taken without the wake-up of a sleeping process,
// which costs tens of microseconds between CPUs. Returns at once when
// input (or its end) is there, the C library holds input already read, or
// the program has one CPU to run on (where looking would keep the writer
// from running); after a look in vain, skips the next ones for a while.
// Does nothing where the system gives no cheap way to look. One caller
// (serve's session) at a time.
void AwaitStandardInput(std::chrono::microseconds most);
// "windows" or "posix": how the program takes paths.
const char* PlatformName();

// Runs work on a thread of its own, which nobody waits for: it ends when
// work returns, or with the program.
void StartThread(std::function<void()> work);

// A lock, and a condition that threads holding it wait on.
class Monitor {
public:
    Monitor();
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void Lock();
    void Unlock();
    // With the lock held: lets it go until NotifyAll (or a spurious wake),
    // or until most has passed, and takes it again.
    void Wait(std::optional<std::chrono::milliseconds> most = std::nullopt);
    void NotifyAll();

private:
    struct System;
    System* m_system;
};

// Holds a monitor's lock for a scope.
class Locked {
public:
    explicit Locked(Monitor& monitor) : m_monitor(monitor) { m_monitor.Lock(); }
    ~Locked() { m_monitor.Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    Monitor& m_monitor;
};

}  // namespace vnxcam::sys
