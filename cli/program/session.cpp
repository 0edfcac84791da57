/*
 * The library session for one run: Run calls RunLocked, which holds the named device, initializes
 * the library, runs the devices and then uninitializes, folding every failure into the exit
 * status. RunDevices runs the unit once, or once per device through RunOne for --devices, with a
 * BenchRow per device and then the table. Report is where outcomes are printed and recorded into
 * m_row. ServeSession overrides it and the hooks RunUnit, HoldsDeviceFirst, InterruptReported,
 * OutputLost and WorkEnded. Interruptions and lost output arrive as Interrupted exceptions, which
 * Stopped turns into a status. A worker ends by writing its row as a record on standard error for
 * the parent.
 */
#include "cli/program/session.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <variant>

#include "cli/commands/actions.h"
#include "cli/output/bench_table.h"
#include "cli/output/interrupted.h"
#include "cli/output/json_line.h"
#include "cli/camera/camera.h"
#include "cli/camera/library.h"
#include "cli/camera/device_lock.h"
#include "cli/output/printable.h"
#include "os/stop_signal.h"
#include "os/worker.h"

namespace vnxcam {
namespace {

using Clock = std::chrono::steady_clock;

// Takes the odd results collected so far, so a later call reports only newer ones.
std::string OddResults() {
    const std::vector<std::string> odd = camera::TakeOddResults();
    return odd.empty() ? "" : ": " + camera::Joined(odd);
}

}  // namespace

Session::Session(const Invocation& invocation, Io& io, std::string holder)
    : m_invocation(invocation), m_io(io), m_env{io, invocation.options, {}}, m_locks(std::move(holder)) {}

int Session::Run() {
    if (Options().worker) os::ListenForStop(Options().stopChannel, os::InterruptAs);
    const int status = RunLocked();
    if (Options().worker) {
        // A worker's row always goes out, even after a failure, so the parent's Collect has a
        // result to read.
        if (status != 0) m_row.result = m_io.interrupted() ? "stopped" : "failed";
        m_io.err << RowRecord(m_row) << '\n' << std::flush;
    }
    return status;
}

int Session::FindOnly(std::vector<std::uint16_t>& found, std::vector<BenchRow>& rows) {
    int status = 0;
    try {
        // found is assigned from Discover before CheckFound is called with it. The library is
        // uninitialized in every case, and a failure to do so changes only a status of 0.
        status = Initialized() ? CheckFound(rows, found = Discover(rows)) : 1;
    } catch (const Interrupted& interruption) {
        status = Stopped(interruption);
    }
    if (!camera::UnInitialize() && status == 0) status = Failed("the camera library did not uninitialize");
    return status;
}

// The device that the command line names is held before the library
// is touched at all.
int Session::RunLocked() {
    if (HoldsDeviceFirst()) {
        try {
            // When the hold fails, the run ends with status 1 and the library is never
            // initialized.
            if (!Hold(Options().device.value_or(0))) return 1;
        } catch (const Interrupted& interruption) {
            return Stopped(interruption);
        }
    }
    int status = 0;
    try {
        status = Initialized() ? RunDevices() : 1;
    } catch (const Interrupted& interruption) {
        status = Stopped(interruption);
    } catch (const std::exception& error) {
        status = Failed(error.what());
    }
    m_env.device = std::nullopt;
    WorkEnded();
    // When the library is broken, Stopped has already reported that, so a failed uninitialize is
    // not reported a second time.
    if (!camera::UnInitialize() && !camera::Broken()) {
        const int failed = Failed("the camera library did not uninitialize" + OddResults());
        if (status == 0) status = failed;
    }
    m_io.out.flush();
    // Lost output that no command noticed still turns a successful run into the "cannot write"
    // message and status 1.
    if (m_env.OutputFailed() && status == 0) status = Stopped({});
    return status;
}

// The message and the exit status for work stopped by an interruption
// or by output that could not be written.
int Session::Stopped(const Interrupted& interruption) {
    Outcome outcome;
    outcome.ok = false;
    outcome.fields = interruption.fields;
    const std::string held = interruption.state.empty() ? "" : "; " + interruption.state;
    // A broken library takes precedence over the interruption and gives status 1.
    if (const auto broken = camera::Broken()) {
        outcome.error = *broken + held;
        Report(outcome, "vnxcam: ", std::nullopt);
        return 1;
    }
    if (m_io.interrupted()) {
        const std::string name = m_io.interruptName();
        outcome.error = "interrupted" + (name.empty() ? "" : " by " + name) + held;
        // The interrupt status goes to Report so that a serve answer carries it; InterruptReported
        // comes after that answer.
        Report(outcome, "vnxcam: ", std::nullopt, m_io.interruptStatus());
        InterruptReported();
        return m_io.interruptStatus();
    }
    outcome.error = std::string("cannot write to standard ") + (m_io.out.fail() ? "output" : "error") + held;
    OutputLost();  // no answer can reach the other side
    Report(outcome, "vnxcam: ", std::nullopt);
    return 1;
}

// A failure of the session itself, reported; exit status 1.
int Session::Failed(const std::string& what, Json fields) {
    Outcome outcome;
    outcome.ok = false;
    outcome.error = what;
    outcome.fields = std::move(fields);
    Report(outcome, "vnxcam: ", std::nullopt);
    return 1;
}

bool Session::Initialized() {
    // The notice appears only when standard error is a console.
    if (library::Simulated() && m_io.errorIsConsole)
        m_env.Inform("vnxcam: simulated modules answer: VnxCamLib.dll is our simulator, not the maker's library");
    if (camera::Initialize()) return true;
    Failed("the camera library did not initialize" + OddResults());
    return false;
}

void Session::Report(const Outcome& outcome, const std::string& where, std::optional<int> line, int) {
    // Every outcome is folded into the current row, including the ones that succeeded.
    m_row.Take(outcome);
    // A worker names its device in every message, also before it is selected.
    std::string device;
    // A worker names the device from its --device option, so messages are prefixed even before
    // Select succeeds; with --devices the prefix appears only once a device is selected.
    if (Options().worker && Options().device) {
        device = "device " + std::to_string(*Options().device) + ": ";
    } else if (Options().devices && m_env.device) {
        device = "device " + std::to_string(*m_env.device) + ": ";
    }
    if (!outcome.ok) m_io.err << Printable(where + device + outcome.error) << '\n';
    // A usage failure makes Worst return 2 rather than 1.
    if (outcome.usage) m_usageFailed = true;
    if (!Options().json) return;
    m_io.out << JsonLine(ResultObject(outcome, m_env.device, line)) << '\n';
}

bool Session::RunUnit() {
    if (m_invocation.kind == Invocation::Kind::Command) {
        const Outcome outcome = Execute(m_invocation.command, m_env);
        Report(outcome, "vnxcam: ", std::nullopt);
        // Lost output is thrown as an Interrupted, so Stopped reports it and decides the status.
        if (m_env.OutputFailed()) throw Interrupted{};
        return outcome.ok;
    }
    const Script& script = m_invocation.script;
    bool allOk = true;
    for (const ScriptLine& line : script.lines) {
        Outcome outcome;
        // Each line first needs its device held, either the device it selects or the current one;
        // a refusal counts as a failed line.
        if (const auto refused = HeldFor(line.command)) {
            outcome.ok = false;
            outcome.error = *refused;
        } else {
            outcome = Execute(line.command, m_env);
        }
        Report(outcome, script.name + ":" + std::to_string(line.number) + ": ", line.number);
        if (m_env.OutputFailed()) throw Interrupted{};
        if (outcome.ok) continue;
        allOk = false;
        if (!script.keepGoing) break;
    }
    return allOk;
}

// Why the device that command works on cannot be held, if it cannot:
// the one it selects, else the one selected (device 0 for none).
std::optional<std::string> Session::HeldFor(const Command& command) {
    const auto* select = std::get_if<SelectDevice>(&command.action);
    // When no device is selected, device 0 is the one held.
    return m_locks.Take(select ? select->index : m_env.device.value_or(0), Options().wait, m_io);
}

// Holds device, or reports why not.
bool Session::Hold(std::uint16_t device) {
    const auto refused = m_locks.Take(device, Options().wait, m_io);
    if (!refused) return true;
    // The refusal goes into the row as well, so the table shows why.
    m_row.error = *refused;
    Failed(*refused, {{"device", device}});
    return false;
}

bool Session::Select(std::uint16_t device, bool report) {
    if (camera::SelectDevice(device)) {
        m_env.device = device;
        // Module details are read only when there is a table or a parent to receive them.
        if (Options().devices || Options().worker) Identify();
        return true;
    }
    if (report) Failed("the library refused device " + std::to_string(device), {{"device", device}});
    return false;
}

// Which module is in this place, for the table.
void Session::Identify() {
    std::string type;
    std::uint16_t release = 0;
    // A field whose library call fails stays unset.
    if (camera::IcType(type)) m_row.icType = type;
    if (camera::Release(release)) m_row.release = ReleaseText(release);
}

// 1 after a library failure, 2 when a failure was bad input found only
// while running (a file that does not fit the flash).
int Session::Worst() const { return m_usageFailed ? 2 : 1; }

int Session::RunDevices() {
    if (!Options().devices) {
        if (Options().device) {
            m_row.device = *Options().device;
            // A device is selected only when --device was given.
            if (!Select(*Options().device, true)) return 1;
        }
        const bool ok = RunUnit();
        m_row.result = ok ? "ok" : "failed";
        return ok ? 0 : Worst();
    }
    const DeviceSelection& selection = *Options().devices;
    std::vector<BenchRow> rows;
    std::vector<std::uint16_t> devices = selection.list;
    if (selection.all) {
        devices = Discover(rows);
        if (const int refused = CheckFound(rows, devices)) return refused;
    }
    for (std::uint16_t device : devices) {
        // An interruption here throws past the table, which then is not printed.
        m_env.StopIfInterrupted();
        rows.push_back(RunOne(device));
    }
    // Same ordering as in jobs.cpp: an explicit list keeps its order, while all sorts by device.
    std::stable_sort(rows.begin(), rows.end(), [&](const BenchRow& a, const BenchRow& b) {
        return selection.all && a.device < b.device;
    });
    if (!Options().json) PrintBenchTable(rows, m_io.err);
    for (const BenchRow& row : rows)
        if (row.Failed()) return Worst();
    return 0;
}

BenchRow Session::RunOne(std::uint16_t device) {
    const Clock::time_point start = Clock::now();
    // The device and the row are cleared first so that the previous device's state does not leak
    // into this one. When Hold or Select fails, result stays unset and the row carries the error
    // that was reported.
    m_env.device = std::nullopt;
    m_row = {};
    m_row.device = device;
    if (Hold(device) && Select(device, true)) m_row.result = RunUnit() ? "ok" : "failed";
    m_row.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The row is copied out and then cleared, so later reports do not change a finished row.
    BenchRow row = m_row;
    m_row = {};
    return row;
}

// Every index that --devices all may mean, each held while it is tried:
// the ones the library accepts, in order; a busy one is a failed row,
// and a refused one below the last found a gap.
std::vector<std::uint16_t> Session::Discover(std::vector<BenchRow>& rows) {
    std::vector<std::uint16_t> found;
    std::vector<std::uint16_t> refused;
    // Each index's lock is taken before the library is asked about it. An accepted index keeps its
    // lock; a refused one gives it back at once.
    for (std::uint16_t device = 0; device < kMostDevicesOfAll; ++device) {
        m_env.StopIfInterrupted();
        const auto busy = m_locks.Take(device, Options().wait, m_io);
        if (busy) {
            BenchRow row;
            row.device = device;
            row.error = *busy;
            rows.push_back(row);
            Failed(*busy, {{"device", device}});
            continue;
        }
        if (camera::SelectDevice(device)) {
            found.push_back(device);
            continue;
        }
        m_locks.Release(device);
        refused.push_back(device);
    }
    // For example, with found {0, 2} and refused {1, 3, 4}, last is 2: index 1 becomes a gap and
    // the loop stops at 3. If nothing is found and nothing is busy, no index is a gap. If only
    // device 3 is busy, 0, 1 and 2 all become gaps.
    std::uint16_t last = found.empty() ? 0 : found.back();
    for (const BenchRow& row : rows) last = std::max(last, row.device);
    for (std::uint16_t device : refused) {
        if (device > last || (found.empty() && rows.empty())) break;
        BenchRow gap;
        gap.device = device;
        gap.result = "gap";
        rows.push_back(gap);
    }
    return found;
}

// Says what --devices all found; a status when the run ends here.
int Session::CheckFound(const std::vector<BenchRow>& rows, const std::vector<std::uint16_t>& found) {
    // Busy devices count as found, so --expect-devices 3 is met by two accepted devices plus one
    // busy one.
    std::vector<std::uint16_t> all = found;
    for (const BenchRow& row : rows)
        if (row.result != "gap") all.push_back(row.device);
    std::sort(all.begin(), all.end());
    if (Options().json) {
        m_io.out << JsonLine({{"devices", all}}) << '\n';
    } else {
        m_env.Inform(FoundText(all));
    }
    // When nothing at all was found, the run fails with status 1 before anything runs.
    if (all.empty()) return Failed("the library accepted no device index");
    if (Options().expectDevices && all.size() != *Options().expectDevices)
        return Failed("expected " + std::to_string(*Options().expectDevices) + " devices, found " +
                      FoundText(all) + "; nothing was run");
    return 0;
}

int RunSession(const Invocation& invocation, Io& io) { return Session(invocation, io).Run(); }

int FindDevices(const Invocation& invocation, Io& io, std::vector<std::uint16_t>& found, std::vector<BenchRow>& rows) {
    return Session(invocation, io).FindOnly(found, rows);
}

}  // namespace vnxcam
