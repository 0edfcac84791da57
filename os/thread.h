// Threads and a lock of the system's own (the Windows builds' C++ library
// has no std::thread or std::mutex), clocks and sleeps, and the end of the
// process at once: one implementation per system (thread_posix.cpp,
// thread_windows.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace os {

// Runs work on a thread of its own, which nobody waits for: it ends when
// work returns, or with the program. Whether it started (natively a thread
// that cannot start throws, as std::thread does).
bool StartThread(std::function<void()> work);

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

void SleepMilliseconds(std::uint32_t milliseconds);
// Returns at deadline or soon after, sleeping (no processor time) until
// then.
void SleepUntil(std::chrono::steady_clock::time_point deadline);
// Milliseconds of a clock that only goes forward.
std::uint64_t MonotonicMilliseconds();
// Ends the process now with status, running no exit code of the program
// or of the libraries it loaded.
[[noreturn]] void EndProcessNow(int status);

}  // namespace os
