#include "cli/session.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>

#include "cli/actions.h"
#include "cli/camera.h"
#include "cli/printable.h"

namespace vnxcam {
namespace {

using Clock = std::chrono::steady_clock;

struct DeviceRow {
    std::uint16_t device = 0;
    bool ok = false;
    double seconds = 0;
};

class Session {
public:
    Session(const Invocation& invocation, Io& io)
        : m_invocation(invocation), m_io(io), m_context{io, invocation.options, {}} {}

    int Run() {
        int status = 0;
        try {
            status = Initialized() ? RunDevices() : 1;
        } catch (const Interrupted& interruption) {
            status = Stopped(interruption);
        } catch (const std::exception& error) {
            status = Failed(error.what());
        }
        m_context.device = std::nullopt;
        if (!camera::UnInitialize()) {
            const int failed = Failed("the camera library did not uninitialize");
            if (status == 0) status = failed;
        }
        m_io.out.flush();
        if (m_context.OutputFailed() && status == 0) status = Stopped({});
        return status;
    }

private:
    const Invocation& m_invocation;
    Io& m_io;
    Context m_context;
    bool m_usageFailed = false;

    const GlobalOptions& Options() const { return m_invocation.options; }

    // The message and the exit status for work stopped by an interruption
    // or by output that could not be written.
    int Stopped(const Interrupted& interruption) {
        Outcome outcome;
        outcome.ok = false;
        outcome.fields = interruption.fields;
        const std::string held = interruption.state.empty() ? "" : "; " + interruption.state;
        if (m_io.interrupted()) {
            const std::string name = m_io.interruptName();
            outcome.error = "interrupted" + (name.empty() ? "" : " by " + name) + held;
            Report(outcome, "vnxcam: ", std::nullopt);
            return m_io.interruptStatus();
        }
        outcome.error = std::string("cannot write to standard ") + (m_io.out.fail() ? "output" : "error") + held;
        Report(outcome, "vnxcam: ", std::nullopt);
        return 1;
    }

    // A failure of the session itself, reported; exit status 1.
    int Failed(const std::string& what, Json fields = Json::object()) {
        Outcome outcome;
        outcome.ok = false;
        outcome.error = what;
        outcome.fields = std::move(fields);
        Report(outcome, "vnxcam: ", std::nullopt);
        return 1;
    }

    bool Initialized() {
        if (camera::Initialize()) return true;
        Failed("the camera library did not initialize");
        return false;
    }

    void Report(const Outcome& outcome, const std::string& where, std::optional<int> line) {
        const std::string device =
            Options().devices && m_context.device ? "device " + std::to_string(*m_context.device) + ": " : "";
        if (!outcome.ok) m_io.err << Printable(where + device + outcome.error) << '\n';
        if (outcome.usage) m_usageFailed = true;
        if (!Options().json) return;
        Json object;
        object["device"] = m_context.device ? Json(*m_context.device) : Json(nullptr);
        if (line) object["line"] = *line;
        object["ok"] = outcome.ok;
        if (!outcome.ok) object["error"] = outcome.error;
        for (const auto& [key, value] : outcome.fields.items()) object[key] = value;
        m_io.out << JsonLine(object) << '\n';
    }

    bool RunUnit() {
        if (m_invocation.kind == Invocation::Kind::Command) {
            const Outcome outcome = Execute(m_invocation.command, m_context);
            Report(outcome, "vnxcam: ", std::nullopt);
            if (m_context.OutputFailed()) throw Interrupted{};
            return outcome.ok;
        }
        const Script& script = m_invocation.script;
        bool allOk = true;
        for (const ScriptLine& line : script.lines) {
            const Outcome outcome = Execute(line.command, m_context);
            Report(outcome, script.name + ":" + std::to_string(line.number) + ": ", line.number);
            if (m_context.OutputFailed()) throw Interrupted{};
            if (outcome.ok) continue;
            allOk = false;
            if (!script.keepGoing) break;
        }
        return allOk;
    }

    bool Select(std::uint16_t device, bool report) {
        if (camera::SelectDevice(device)) {
            m_context.device = device;
            return true;
        }
        if (report) Failed("the library refused device " + std::to_string(device), {{"device", device}});
        return false;
    }

    // 1 after a library failure, 2 when a failure was bad input found only
    // while running (a file that does not fit the flash).
    int Worst() const { return m_usageFailed ? 2 : 1; }

    int RunDevices() {
        if (!Options().devices) {
            if (Options().device && !Select(*Options().device, true)) return 1;
            return RunUnit() ? 0 : Worst();
        }
        std::vector<DeviceRow> rows;
        const DeviceSelection& selection = *Options().devices;
        const auto runOne = [&](std::uint16_t device, bool mustExist) {
            const Clock::time_point start = Clock::now();
            m_context.device = std::nullopt;
            if (!Select(device, mustExist)) return false;
            const bool ok = RunUnit();
            rows.push_back({device, ok, std::chrono::duration<double>(Clock::now() - start).count()});
            return true;
        };
        if (selection.all) {
            for (std::uint16_t device = 0; device < kMostDevicesOfAll && runOne(device, false); ++device) {
            }
        } else {
            for (std::uint16_t device : selection.list) {
                m_context.StopIfInterrupted();
                if (!runOne(device, true)) rows.push_back({device, false, 0});
            }
        }
        if (rows.empty()) {
            m_context.device = std::nullopt;
            return Failed("the library accepted no device index");
        }
        PrintTable(rows);
        for (const DeviceRow& row : rows)
            if (!row.ok) return Worst();
        return 0;
    }

    void PrintTable(const std::vector<DeviceRow>& rows) {
        if (Options().json) return;
        m_io.err << "device  result  seconds\n";
        for (const DeviceRow& row : rows) {
            char line[64];
            std::snprintf(line, sizeof line, "%6u  %-6s  %7.3f\n", static_cast<unsigned>(row.device),
                          row.ok ? "ok" : "failed", row.seconds);
            m_io.err << line;
        }
    }
};

}  // namespace

int RunSession(const Invocation& invocation, Io& io) { return Session(invocation, io).Run(); }

}  // namespace vnxcam
