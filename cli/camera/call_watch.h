// The library call in progress, watched from a thread of its own: a call
// that does not return cannot be ended, so the watch says which call
// vnxcam waits for at the first Ctrl+C (or SIGTERM) during it, and ends
// the process at once at the second, or when the call has run longer than
// --call-timeout. Either way it first says what the module may hold.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/output/io.h"
#include "device/functions.h"

namespace vnxcam::watch {

// Starts the watch for the rest of the process: a thread of its own, or
// with no time limit (timeoutSeconds 0) only a look from the thread an
// interrupt runs on, where the system gives one (onInterrupt). Only the
// program starts it: it ends the process.
struct Settings {
    std::uint32_t timeoutSeconds = 300;
    std::function<int()> interruptCount;  // Ctrl+C and the signals so far
    std::function<int()> interruptStatus;
    std::function<void(void (*)())> onInterrupt;  // has the function run at each interrupt
};
void Start(const Settings& settings, std::ostream& err);

// The call about to be made, and its end. Cheap: a few stores.
void Begin(vnx::Function function, std::uint32_t first, std::uint32_t second, int count);
void End();

// What the module may hold while the holder lives ("the write protection
// is off; the backup is ..."), for the lines before the process ends.
class AtStake {
public:
    explicit AtStake(std::function<std::string()> text);
    AtStake(const AtStake&) = delete;
    AtStake& operator=(const AtStake&) = delete;
    ~AtStake();
};

}  // namespace vnxcam::watch
