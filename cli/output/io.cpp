/*
 * Waits for a given time while watching for an interrupt, through io.wait when it is set, or else
 * by polling.
 */
#include "cli/output/io.h"

#include <algorithm>
#include <chrono>

#include "os/thread.h"

namespace vnxcam {

bool WaitUnlessInterrupted(const Io& io, std::chrono::milliseconds time) {
    if (io.wait) return io.wait(time);
    const auto end = std::chrono::steady_clock::now() + time;
    while (!io.interrupted()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= left.zero()) return true;
        // Sleeps at most a millisecond and never past end, so interrupted is asked about once each
        // millisecond.
        os::SleepUntil(std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
    }
    return false;
}

}  // namespace vnxcam
