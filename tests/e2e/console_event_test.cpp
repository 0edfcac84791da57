// The console control handler's logic while a session runs. Wine here does
// not deliver Ctrl+Break or the closing of the console, so the test calls
// the routine that vnxcam registers as the system would, on a thread of its
// own, once a flash write against the slowed simulator has begun: the write
// must stop with the protection on again and the library shut down, and
// the run end with 149 for Ctrl+Break and 129 for the console closing.
//   console_event_test.exe break|close     (VnxCamLib.dll beside it)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/output/io.h"
#include "cli/program/run.h"
#include "os/stop_signal.h"

namespace {

// The whole file, read beside the simulator that appends to it.
std::string ReadShared(const wchar_t* path) {
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The event, once the write has begun; the closing does not come back.
DWORD WINAPI Send(void* event) {
    for (int i = 0; i < 1200 && ReadShared(L"trace.txt").find("VNX_WriteFlash") == std::string::npos; ++i) Sleep(50);
    const auto routine = reinterpret_cast<PHANDLER_ROUTINE>(os::ConsoleEventRoutine());
    routine(*static_cast<DWORD*>(event));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool closing = argc > 1 && std::string(argv[1]) == "close";
    DWORD event = closing ? CTRL_CLOSE_EVENT : CTRL_BREAK_EVENT;
    const int expected = closing ? 129 : 149;
    // The C runtime's environment, which the simulator reads.
    _putenv("VNXSIM_TRACE=trace.txt");
    _putenv("VNXSIM_LATENCY_US=5000");
    std::FILE* image = std::fopen("image.bin", "wb");
    for (int i = 0; i < 4096; ++i) std::fputc((i * 7 + 3) & 0xFF, image);
    std::fclose(image);

    os::CatchInterrupt();
    vnxcam::Io io{std::cin, std::cout, std::cerr};
    io.interrupted = os::InterruptRequested;
    io.interruptEndedRead = os::InterruptEndedRead;
    io.interruptStatus = os::InterruptStatus;
    io.interruptName = os::InterruptName;
    io.wait = os::WaitUnlessInterrupted;
    if (CreateThread(nullptr, 0, Send, &event, 0, nullptr) == nullptr) return 2;
    const int status = vnxcam::Run({"flash", "write", "image.bin", "--backup", "backup.bin", "--yes"}, io);

    const std::vector<std::string> trace = Lines(ReadShared(L"trace.txt"));
    const bool protectedAgain = trace.size() >= 2 && trace[trace.size() - 2] == "VNX_SetWriteProtect(0x1) = 1";
    const bool shutDown = !trace.empty() && trace.back() == "VNX_UnInitialize() = 1";
    std::printf("%s: exit %d (expected %d); protection on again: %s; library shut down: %s\n",
                closing ? "the console closing" : "Ctrl+Break", status, expected, protectedAgain ? "yes" : "no",
                shutDown ? "yes" : "no");
    return status == expected && protectedAgain && shutDown ? 0 : 1;
}
