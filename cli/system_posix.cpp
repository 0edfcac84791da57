// POSIX: arguments and file names are already UTF-8 bytes.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "cli/system.h"

namespace vnxcam::sys {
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

void StartThread(std::function<void()> work) { std::thread(std::move(work)).detach(); }

struct Monitor::System {
    std::mutex mutex;
    std::condition_variable changed;
};

Monitor::Monitor() : m_system(new System) {}
Monitor::~Monitor() { delete m_system; }
void Monitor::Lock() { m_system->mutex.lock(); }
void Monitor::Unlock() { m_system->mutex.unlock(); }

void Monitor::Wait(std::optional<std::chrono::milliseconds> most) {
    std::unique_lock<std::mutex> lock(m_system->mutex, std::adopt_lock);
    if (most) {
        m_system->changed.wait_for(lock, *most);
    } else {
        m_system->changed.wait(lock);
    }
    lock.release();
}

void Monitor::NotifyAll() { m_system->changed.notify_all(); }

}  // namespace vnxcam::sys
