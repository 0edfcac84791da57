// Each device of a bench to one program at a time: a lock per device, held
// until the end of the session, that the system lets go of when its holder
// ends however it ends. With the simulator the lock belongs to its modules'
// state on disk, with a real library to the library's file and the device
// index, so that benches of their own never meet. The library must be
// loaded before any of these is used.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli/output/io.h"

namespace vnxcam {

}  // namespace vnxcam

namespace os {
class FileLock;
}

namespace vnxcam {

// The file of device's lock: with the simulator in its state folder, else
// in the system's folder for temporary files, named by the library's file;
// empty when simulated modules cannot be kept on disk at all.
std::string DeviceLockPath(std::uint16_t device);

class DeviceLocks {
public:
    // holder: what the others are told holds the device ("vnxcam").
    explicit DeviceLocks(std::string holder);
    ~DeviceLocks();
    DeviceLocks(const DeviceLocks&) = delete;
    DeviceLocks& operator=(const DeviceLocks&) = delete;

    // Nothing once device is held, else why not ("device 0 is in use by
    // vnxcam (process 1234)"). Waits up to wait for a busy device; throws
    // Interrupted when interrupted meanwhile.
    std::optional<std::string> Take(std::uint16_t device, std::chrono::seconds wait, Io& io);
    void Release(std::uint16_t device);

private:
    std::string m_holder;
    std::map<std::uint16_t, std::unique_ptr<os::FileLock>> m_held;
};

}  // namespace vnxcam
