// What a command runs with: the streams, the options of the whole run and
// the selected device, and the way it prints.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/output/io.h"

namespace vnxcam {

// --devices all tries the indexes from 0 below this.
constexpr std::uint16_t kMostDevicesOfAll = 16;

struct DeviceSelection {
    bool all = false;                 // from 0 upward while the library accepts the index
    std::vector<std::uint16_t> list;  // otherwise these, in this order
};

struct GlobalOptions {
    std::optional<std::uint16_t> device;
    std::optional<DeviceSelection> devices;
    bool json = false;
    bool yes = false;
    bool quiet = false;
    std::optional<std::string> library;  // --library PATH
    std::chrono::seconds wait{0};          // how long to wait for a device another program holds
    std::optional<unsigned> jobs;          // with --devices: this many devices at once, in workers
    std::optional<unsigned> expectDevices; // with --devices all: how many must be found
    // A worker of a --jobs run: its messages name its device, and it tells
    // its parent its table row (and, live, its progress) on standard error.
    bool worker = false;
    bool live = false;
    std::string stopChannel;  // Windows: where its parent's stop comes from
    std::uint32_t callTimeoutSeconds = 300;  // --call-timeout; 0 for none
};

struct CommandEnv {
    Io& io;
    const GlobalOptions& options;
    std::optional<std::uint16_t> device;  // the selected device, if any

    void StopIfInterrupted() const;
    bool OutputFailed() const;
    // A result on standard output; with --json the fields stand for it.
    // Both stop the work when their stream fails.
    void Print(const std::string& text) const;
    // An informational line on standard error, left out by --quiet and --json.
    void Inform(const std::string& line) const;
};

}  // namespace vnxcam
