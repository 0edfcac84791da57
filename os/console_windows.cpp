// Windows: the command line comes from GetCommandLineW and is converted to
// UTF-8 here.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "os/console.h"
#include "os/wide.h"

namespace os {
namespace {

bool IsConsole(DWORD handle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(handle), &mode) != 0;
}

}  // namespace

std::vector<std::string> Arguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

// A handle the program opens never takes the place of a standard one.
void HoldClosedStandardStreams() {}

bool StandardInputIsConsole() { return IsConsole(STD_INPUT_HANDLE); }

bool StandardErrorIsConsole() { return IsConsole(STD_ERROR_HANDLE); }

bool StandardErrorTakesEscapes() {
    constexpr DWORD kEscapes = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(error, &mode)) return false;
    return (mode & kEscapes) != 0 || SetConsoleMode(error, mode | kEscapes) != 0;
}

// The C runtime's buffer of standard input cannot be seen from here: a read
// sleeps at once, as it always did.
void AwaitStandardInput(std::chrono::microseconds) {}

const char* PlatformName() { return "windows"; }

}  // namespace os
