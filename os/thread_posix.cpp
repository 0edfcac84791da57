/*
 * POSIX threads, a lock with a condition, sleeps, a forward-only clock and an immediate exit,
 * built on the C++ standard library and POSIX calls. Monitor keeps a mutex and a condition
 * variable behind a pointer. Wait borrows the mutex its caller already holds and hands it back
 * still held.
 */
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "os/thread.h"

namespace os {

// A thread that cannot be started throws, as std::thread does.
bool StartThread(std::function<void()> work) {
    std::thread(std::move(work)).detach();
    return true;
}

struct Monitor::System {
    std::mutex mutex;
    std::condition_variable changed;
};

Monitor::Monitor() : m_system(new System) {}
Monitor::~Monitor() { delete m_system; }
void Monitor::Lock() { m_system->mutex.lock(); }
void Monitor::Unlock() { m_system->mutex.unlock(); }

void Monitor::Wait(std::optional<std::chrono::milliseconds> most) {
    // adopt_lock takes over the mutex the caller already holds without locking it again. The
    // release below hands it back, so the unique_lock does not unlock it on leaving, and the
    // caller's own Unlock stays the one that does.
    std::unique_lock<std::mutex> lock(m_system->mutex, std::adopt_lock);
    if (most) {
        m_system->changed.wait_for(lock, *most);
    } else {
        m_system->changed.wait(lock);
    }
    lock.release();
}

void Monitor::NotifyAll() { m_system->changed.notify_all(); }

void SleepMilliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
    // The steady clock is CLOCK_MONOTONIC here.
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    // A deadline 2.5 s past the clock's epoch becomes {2, 500000000`}`; because the time is
    // absolute, a sleep resumed after EINTR still ends at the same moment.
    timespec at{static_cast<time_t>(since / 1000000000), static_cast<long>(since % 1000000000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

std::uint64_t MonotonicMilliseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// _exit skips atexit handlers and the flushing of stdio buffers.
void EndProcessNow(int status) { _exit(status); }

}  // namespace os
