#include <unistd.h>

#include <chrono>
#include <thread>

#include "os/thread.h"

namespace os {

bool StartThread(void (*work)(void*), void* argument) {
    std::thread(work, argument).detach();
    return true;
}

void SleepMilliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t MonotonicMilliseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void EndProcessNow(int status) { _exit(status); }

}  // namespace os
