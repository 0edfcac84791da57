// POSIX: arguments are already UTF-8 bytes.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "os/console.h"

namespace os {

std::vector<std::string> Arguments(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }

void UseBinaryStandardStreams() {}

void HoldClosedStandardStreams() {
    for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // Opened read-only, and the lowest free number: writes fail.
        const int held = open("/dev/null", O_RDONLY);
        if (held != descriptor && held >= 0) close(held);
    }
}

bool StandardInputIsConsole() { return isatty(STDIN_FILENO) != 0; }

bool StandardErrorIsConsole() { return isatty(STDERR_FILENO) != 0; }

bool StandardErrorTakesEscapes() { return true; }

namespace {

bool SeveralProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
}

// Whether stdio holds input it read ahead of the line taken last.
bool InputReadAhead() {
#ifdef __GLIBC__
    return stdin->_IO_read_ptr < stdin->_IO_read_end;
#else
    return true;  // unknown: no looking
#endif
}

}  // namespace

void AwaitStandardInput(std::chrono::microseconds most) {
    // After a look in vain the next ones are skipped, twice as many each
    // time, until one finds input: a caller that sends seldom, or a host
    // too busy to run it at once, costs no looking.
    constexpr int kMostSkipped = 1024;
    static const bool looks = SeveralProcessors();
    static int skipped = 0;
    static int left = 0;
    if (!looks || InputReadAhead()) return;
    if (left > 0) {
        --left;
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + most;
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    while (poll(&input, 1, 0) == 0) {
        if (Clock::now() >= end) {
            skipped = left = std::min(skipped > 0 ? 2 * skipped : 1, kMostSkipped);
            return;
        }
    }
    skipped = 0;
}

const char* PlatformName() { return "posix"; }

}  // namespace os
