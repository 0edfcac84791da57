// POSIX: signals, caught by a handler that only counts them and wakes a
// waiting thread through a pipe.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "os/stop_signal.h"

namespace os {
namespace {

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_signals = 0;
// Written by the handler, so that a wait on the other end ends at once.
int g_wakeUp[2] = {-1, -1};

extern "C" void OnSignal(int number) {
    if (g_signal == 0) g_signal = number;
    g_signals = g_signals + 1;
    const int saved = errno;
    if (g_wakeUp[1] >= 0) [[maybe_unused]]
        const auto written = write(g_wakeUp[1], "!", 1);
    errno = saved;
}

// Without SA_RESTART: a prompt waiting for an answer returns at once.
void Catch(int number) {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

}  // namespace

void CatchInterrupt() {
    if (pipe2(g_wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) g_wakeUp[0] = g_wakeUp[1] = -1;
    for (int number : {SIGINT, SIGTERM, SIGHUP}) Catch(number);
    std::signal(SIGPIPE, SIG_IGN);
}

void* ConsoleEventRoutine() { return nullptr; }

bool InterruptRequested() { return g_signal != 0; }

void InterruptAs(int status) { OnSignal(status - 128); }

int InterruptCount() { return g_signals; }

void OnInterruptThread(void (*)()) {}

bool WaitUnlessInterrupted(std::chrono::milliseconds time) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + time;
    while (g_signal == 0) {
        const auto left = end - Clock::now();
        if (left <= left.zero()) return true;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec wait = {static_cast<time_t>(seconds.count()),
                               static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
        pollfd wakeUp = {g_wakeUp[0], POLLIN, 0};
        ppoll(&wakeUp, g_wakeUp[0] >= 0 ? 1 : 0, &wait, nullptr);
    }
    return false;
}

int InterruptStatus() { return 128 + (g_signal == 0 ? SIGINT : g_signal); }

std::string InterruptName() {
    switch (g_signal) {
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return {};
    }
}

// The handler has run before the interrupted read returns.
bool InterruptEndedRead() { return InterruptRequested(); }

}  // namespace os
