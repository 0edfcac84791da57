// A thread of the system's own (the Windows builds' C++ library has no
// std::thread), a clock, and the end of the process at once.
#pragma once

#include <chrono>
#include <cstdint>

namespace os {

// Runs work(argument) on a new thread that is never joined; whether it
// started.
bool StartThread(void (*work)(void*), void* argument);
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
