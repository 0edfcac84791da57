// One library session: hold the device, initialize, select each device in
// turn, run the command or the script, and uninitialize last whatever
// happened. serve is a session of its own kind (cli/program/serve.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/camera/device_lock.h"
#include "cli/output/bench_table.h"
#include "cli/output/command_env.h"
#include "cli/output/io.h"
#include "cli/output/outcome.h"
#include "cli/parsing/command_line.h"

namespace vnxcam {

struct Interrupted;

int RunSession(const Invocation& invocation, Io& io);

// --devices all without running anything: a library session that tries
// every index, holding each while it is tried, and says what it found.
// found: the devices to run; rows: the busy ones and the gaps. 0 to go on,
// else the exit status. Nothing stays held.
int FindDevices(const Invocation& invocation, Io& io, std::vector<std::uint16_t>& found, std::vector<BenchRow>& rows);

class Session {
public:
    // holder: what the other programs are told holds a device.
    Session(const Invocation& invocation, Io& io, std::string holder = "vnxcam");
    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int Run();
    int FindOnly(std::vector<std::uint16_t>& found, std::vector<BenchRow>& rows);

protected:
    const Invocation& m_invocation;
    Io& m_io;
    CommandEnv m_env;

    const GlobalOptions& Options() const { return m_invocation.options; }

    // The work of the session, once each device is selected; whether it
    // went well.
    virtual bool RunUnit();
    // An outcome, after where ("vnxcam: ", "SCRIPT:LINE: "); status: the
    // exit status it stands for.
    virtual void Report(const Outcome& outcome, const std::string& where, std::optional<int> line, int status = 1);
    // Whether the device that the command line names is held before the
    // library is touched at all.
    virtual bool HoldsDeviceFirst() const { return !Options().devices; }
    // After an interruption was reported, after output was found lost, and
    // after the work whatever happened.
    virtual void InterruptReported() {}
    virtual void OutputLost() {}
    virtual void WorkEnded() {}

    // Why the device that command works on cannot be held, if it cannot:
    // the one it selects, else the one selected (device 0 for none).
    std::optional<std::string> HeldFor(const Command& command);

private:
    DeviceLocks m_locks;
    BenchRow m_row;  // the device in hand's, for the table
    bool m_usageFailed = false;

    int RunLocked();
    int Stopped(const Interrupted& interruption);
    int Failed(const std::string& what, Json fields = Json::object());
    bool Initialized();
    bool Hold(std::uint16_t device);
    bool Select(std::uint16_t device, bool report);
    void Identify();
    int Worst() const;
    int RunDevices();
    BenchRow RunOne(std::uint16_t device);
    std::vector<std::uint16_t> Discover(std::vector<BenchRow>& rows);
    int CheckFound(const std::vector<BenchRow>& rows, const std::vector<std::uint16_t>& found);
};

}  // namespace vnxcam
