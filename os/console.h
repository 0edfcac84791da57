// The program's command line, its standard streams and its console, with
// UTF-8 text: one implementation per system (console_posix.cpp,
// console_windows.cpp).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace os {

// The arguments after the program's name, as UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);

// Standard input and output carry bytes unchanged (CR LF stays CR LF).
void UseBinaryStandardStreams();
// A standard stream that was closed is given a file that fails every write,
// so that no file the program opens later takes its place.
void HoldClosedStandardStreams();

bool StandardInputIsConsole();
bool StandardErrorIsConsole();
// Whether standard error's console moves the cursor and clears lines as a
// terminal's escape sequences ask: natively a terminal does; on Windows
// the console is asked to (for this program's output from then on), which
// a console that cannot refuses.
bool StandardErrorTakesEscapes();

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

}  // namespace os
