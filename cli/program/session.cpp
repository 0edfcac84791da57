#include "cli/program/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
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
#include "cli/parsing/request.h"
#include "cli/parsing/request_feed.h"
#include "cli/program/run.h"
#include "cli/system.h"
#include "cli/files/input_error.h"
#include "os/worker.h"

#ifndef VNXCAM_VERSION
#error "the build defines VNXCAM_VERSION"
#endif

namespace vnxcam {
namespace {

using Clock = std::chrono::steady_clock;

// serve: the register reads and writes checked before, by their words.
// Their check looks at nothing the requests before them did, and is most of
// a short request's own cost; a program polling registers sends the same
// words again and again.
class CheckedRegisterCommands {
public:
    const Command* Find(const std::vector<std::string>& words) const {
        const auto found = m_commands.find(words);
        return found == m_commands.end() ? nullptr : &found->second;
    }

    void Keep(const std::vector<std::string>& words, const Command& command) {
        if (!Keepable(words)) return;
        if (m_commands.size() >= kMost) m_commands.clear();
        m_commands.emplace(words, command);
    }

private:
    static constexpr std::size_t kMost = 256;

    static bool Keepable(const std::vector<std::string>& words) {
        if (words.size() < 2 || (words[0] != "asic" && words[0] != "sensor")) return false;
        if (words[1] != "read" && words[1] != "write") return false;
        // A table file's content may change between two requests.
        return std::none_of(words.begin(), words.end(),
                            [](const std::string& word) { return word.rfind("--from", 0) == 0; });
    }

    std::map<std::vector<std::string>, Command> m_commands;
};

class Session {
public:
    Session(const Invocation& invocation, Io& io, RequestFeed* feed = nullptr)
        : m_invocation(invocation),
          m_io(io),
          m_env{io, invocation.options, {}},
          m_feed(feed),
          m_locks(invocation.kind == Invocation::Kind::Serve ? "vnxcam serve" : "vnxcam") {}

    int Run() {
        if (Options().worker) os::ListenForStop(Options().stopChannel, sys::InterruptAs);
        const int status = RunLocked();
        if (Options().worker) {
            if (status != 0) m_row.result = m_io.interrupted() ? "stopped" : "failed";
            m_io.err << RowRecord(m_row) << '\n' << std::flush;
        }
        return status;
    }

    int FindOnly(std::vector<std::uint16_t>& found, std::vector<BenchRow>& rows) {
        int status = 0;
        try {
            status = Initialized() ? CheckFound(rows, found = Discover(rows)) : 1;
        } catch (const Interrupted& interruption) {
            status = Stopped(interruption);
        }
        if (!camera::UnInitialize() && status == 0) status = Failed("the camera library did not uninitialize");
        return status;
    }

private:
    // The device that the command line names is held before the library
    // is touched at all.
    int RunLocked() {
        if (!Serving() && !Options().devices) {
            try {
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
        m_request.reset();
        if (!camera::UnInitialize() && !camera::Broken()) {
            const int failed = Failed("the camera library did not uninitialize" + OddResults());
            if (status == 0) status = failed;
        }
        m_io.out.flush();
        if (m_env.OutputFailed() && status == 0) status = Stopped({});
        return status;
    }

    const Invocation& m_invocation;
    Io& m_io;
    CommandEnv m_env;
    RequestFeed* m_feed;  // serve: the requests
    DeviceLocks m_locks;
    BenchRow m_row;  // the device in hand's, for the table
    bool m_usageFailed = false;
    std::optional<std::string> m_request;  // serve: the id of the request in hand, as its JSON text
    CheckedRegisterCommands m_checked;     // serve

    const GlobalOptions& Options() const { return m_invocation.options; }
    bool Serving() const { return m_invocation.kind == Invocation::Kind::Serve; }

    // The message and the exit status for work stopped by an interruption
    // or by output that could not be written.
    int Stopped(const Interrupted& interruption) {
        Outcome outcome;
        outcome.ok = false;
        outcome.fields = interruption.fields;
        const std::string held = interruption.state.empty() ? "" : "; " + interruption.state;
        if (const auto broken = camera::Broken()) {
            outcome.error = *broken + held;
            Report(outcome, "vnxcam: ", std::nullopt);
            return 1;
        }
        if (m_io.interrupted()) {
            const std::string name = m_io.interruptName();
            outcome.error = "interrupted" + (name.empty() ? "" : " by " + name) + held;
            Report(outcome, "vnxcam: ", std::nullopt, m_io.interruptStatus());
            if (Serving()) AnswerStop();
            return m_io.interruptStatus();
        }
        outcome.error = std::string("cannot write to standard ") + (m_io.out.fail() ? "output" : "error") + held;
        m_request.reset();  // no answer can reach the other side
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

    static std::string OddResults() {
        const std::vector<std::string> odd = camera::TakeOddResults();
        return odd.empty() ? "" : ": " + camera::Joined(odd);
    }

    bool Initialized() {
        if (library::Simulated() && m_io.errorIsConsole)
            m_env.Inform("vnxcam: simulated modules answer: VnxCamLib.dll is our simulator, not the maker's library");
        if (camera::Initialize()) return true;
        Failed("the camera library did not initialize" + OddResults());
        return false;
    }

    // status: the exit status that an answer of serve gives.
    void Report(const Outcome& outcome, const std::string& where, std::optional<int> line, int status = 1) {
        if (Serving()) {
            if (!outcome.ok) m_io.err << Printable(where + outcome.error) << '\n';
            if (m_request) Answer(outcome, status);
            return;
        }
        m_row.Take(outcome);
        // A worker names its device in every message, also before it is selected.
        std::string device;
        if (Options().worker && Options().device) {
            device = "device " + std::to_string(*Options().device) + ": ";
        } else if (Options().devices && m_env.device) {
            device = "device " + std::to_string(*m_env.device) + ": ";
        }
        if (!outcome.ok) m_io.err << Printable(where + device + outcome.error) << '\n';
        if (outcome.usage) m_usageFailed = true;
        if (!Options().json) return;
        m_io.out << JsonLine(ResultObject(outcome, m_env.device, line)) << '\n';
    }

    // serve: the answer to the request in hand, what --json prints for its
    // command between its id and its exit status, and flushed.
    void Answer(const Outcome& outcome, int status) {
        Json object = ResultObject(outcome, m_env.device, std::nullopt);
        object["exit"] = status;
        m_io.out << WithId(*m_request, JsonLine(object)) << '\n' << std::flush;
    }

    // serve: the stop request that ended the session, answered after the
    // command it stopped.
    void AnswerStop() {
        const std::optional<Request> stop = m_feed->TakeReady();
        if (!stop || !IsStopRequest(*stop)) return;
        m_request = stop->id;
        Answer({}, 0);
        m_request.reset();
    }

    // serve: the answer to a line that is no request, or whose command does
    // not pass the checks; nothing was run.
    void Refuse(const std::string& error) {
        const Json object = {{"ok", false}, {"exit", 2}, {"error", error}};
        if (m_invocation.verbose) m_io.err << Printable("vnxcam: " + error) << '\n';
        m_io.out << WithId(*m_request, JsonLine(object)) << '\n' << std::flush;
    }

    // serve: the requests, one after another, until the input ends.
    bool RunRequests() {
        ScriptLineChecker checker(Options(), "the requests");
        for (int number = 1;; ++number) {
            m_env.StopIfInterrupted();
            std::optional<Request> request = m_feed->Take(m_io.interrupted);
            if (!request) break;
            m_request = request->id;
            // A read that an interruption ended is no line cut short.
            if (request->cutShort && m_io.interruptEndedRead()) throw Interrupted{};
            if (const auto refused = Serve(*request, checker, number)) Refuse(*refused);
            m_request.reset();
            if (m_env.OutputFailed()) throw Interrupted{};
            if (request->last) break;
        }
        m_env.StopIfInterrupted();
        return true;
    }

    // Runs the request's command and answers it; what is wrong with the
    // request when it is not run.
    std::optional<std::string> Serve(const Request& request, ScriptLineChecker& checker, int number) {
        if (!request.error.empty()) return request.error;
        if (request.args == std::vector<std::string>{"version"}) {
            Outcome outcome;
            outcome.fields = {{"program", "vnxcam"}, {"version", VNXCAM_VERSION}, {"platform", sys::PlatformName()}};
            Answer(outcome, 0);
            return std::nullopt;
        }
        if (IsStopRequest(request)) {
            Answer({}, 0);
            m_request.reset();
            throw Interrupted{};
        }
        Invocation one;
        one.kind = Invocation::Kind::Command;
        one.options.device = m_env.device;
        if (const Command* checked = m_checked.Find(request.args)) {
            one.command = *checked;
        } else {
            try {
                one.command = checker.Check(request.args, number, m_io);
            } catch (const InputError& error) {
                return error.what();
            }
            m_checked.Keep(request.args, one.command);
        }
        if (const auto question = ConfirmationQuestion(one)) return *question + " Give --yes to confirm.";
        if (const auto refused = HeldFor(one.command)) {
            Outcome outcome;
            outcome.ok = false;
            outcome.error = *refused;
            if (m_invocation.verbose) m_io.err << Printable("vnxcam: " + outcome.error) << '\n';
            Answer(outcome, 1);
            return std::nullopt;
        }
        Outcome outcome = [&] {
            const RequestFeed::Running running(*m_feed);
            return Execute(one.command, m_env);
        }();
        if (!one.command.warnings.empty()) outcome.fields["warnings"] = one.command.warnings;
        if (m_invocation.verbose)
            for (const std::string& warning : one.command.warnings)
                m_io.err << Printable("vnxcam: warning: " + warning) << '\n';
        if (!outcome.ok && m_invocation.verbose) m_io.err << Printable("vnxcam: " + outcome.error) << '\n';
        Answer(outcome, outcome.ok ? 0 : outcome.usage ? 2 : 1);
        return std::nullopt;
    }

    bool RunUnit() {
        if (Serving()) return RunRequests();
        if (m_invocation.kind == Invocation::Kind::Command) {
            const Outcome outcome = Execute(m_invocation.command, m_env);
            Report(outcome, "vnxcam: ", std::nullopt);
            if (m_env.OutputFailed()) throw Interrupted{};
            return outcome.ok;
        }
        const Script& script = m_invocation.script;
        bool allOk = true;
        for (const ScriptLine& line : script.lines) {
            Outcome outcome;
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
    std::optional<std::string> HeldFor(const Command& command) {
        const auto* select = std::get_if<SelectDevice>(&command.action);
        return m_locks.Take(select ? select->index : m_env.device.value_or(0), Options().wait, m_io);
    }

    // Holds device, or reports why not.
    bool Hold(std::uint16_t device) {
        const auto refused = m_locks.Take(device, Options().wait, m_io);
        if (!refused) return true;
        m_row.error = *refused;
        Failed(*refused, {{"device", device}});
        return false;
    }

    bool Select(std::uint16_t device, bool report) {
        if (camera::SelectDevice(device)) {
            m_env.device = device;
            if (Options().devices || Options().worker) Identify();
            return true;
        }
        if (report) Failed("the library refused device " + std::to_string(device), {{"device", device}});
        return false;
    }

    // Which module is in this place, for the table.
    void Identify() {
        std::string type;
        std::uint16_t release = 0;
        if (camera::IcType(type)) m_row.icType = type;
        if (camera::Release(release)) m_row.release = ReleaseText(release);
    }

    // 1 after a library failure, 2 when a failure was bad input found only
    // while running (a file that does not fit the flash).
    int Worst() const { return m_usageFailed ? 2 : 1; }

    int RunDevices() {
        if (!Options().devices) {
            if (Options().device) {
                m_row.device = *Options().device;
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
            m_env.StopIfInterrupted();
            rows.push_back(RunOne(device));
        }
        std::stable_sort(rows.begin(), rows.end(), [&](const BenchRow& a, const BenchRow& b) {
            return selection.all && a.device < b.device;
        });
        if (!Options().json) PrintBenchTable(rows, m_io.err);
        for (const BenchRow& row : rows)
            if (row.Failed()) return Worst();
        return 0;
    }

    BenchRow RunOne(std::uint16_t device) {
        const Clock::time_point start = Clock::now();
        m_env.device = std::nullopt;
        m_row = {};
        m_row.device = device;
        if (Hold(device) && Select(device, true)) m_row.result = RunUnit() ? "ok" : "failed";
        m_row.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        BenchRow row = m_row;
        m_row = {};
        return row;
    }

    // Every index that --devices all may mean, each held while it is tried:
    // the ones the library accepts, in order; a busy one is a failed row,
    // and a refused one below the last found a gap.
    std::vector<std::uint16_t> Discover(std::vector<BenchRow>& rows) {
        std::vector<std::uint16_t> found;
        std::vector<std::uint16_t> refused;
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
    int CheckFound(const std::vector<BenchRow>& rows, const std::vector<std::uint16_t>& found) {
        std::vector<std::uint16_t> all = found;
        for (const BenchRow& row : rows)
            if (row.result != "gap") all.push_back(row.device);
        std::sort(all.begin(), all.end());
        if (Options().json) {
            m_io.out << JsonLine({{"devices", all}}) << '\n';
        } else {
            m_env.Inform(FoundText(all));
        }
        if (all.empty()) return Failed("the library accepted no device index");
        if (Options().expectDevices && all.size() != *Options().expectDevices)
            return Failed("expected " + std::to_string(*Options().expectDevices) + " devices, found " +
                          FoundText(all) + "; nothing was run");
        return 0;
    }
};

}  // namespace

int RunSession(const Invocation& invocation, Io& io) {
    if (invocation.kind != Invocation::Kind::Serve) return Session(invocation, io).Run();
    // A stop request read while a command runs interrupts it as Ctrl+C would.
    io.in.tie(nullptr);
    RequestFeed feed(io.in, io.awaitInput);
    const auto signal = [&io] { return io.interrupted(); };
    Io served = io;
    served.interrupted = [&] { return feed.Stopped() || signal(); };
    served.interruptEndedRead = [&] { return feed.Stopped() || io.interruptEndedRead(); };
    served.interruptStatus = [&] { return signal() || !feed.Stopped() ? io.interruptStatus() : 130; };
    served.interruptName = [&] {
        return signal() || !feed.Stopped() ? io.interruptName() : std::string("a stop request");
    };
    if (io.wait) {
        served.wait = [&](std::chrono::milliseconds time) {
            const Clock::time_point end = Clock::now() + time;
            for (;;) {
                if (feed.Stopped()) return false;
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
                if (left.count() <= 0) return true;
                if (!io.wait(std::min(left, std::chrono::milliseconds(20)))) return false;
            }
        };
    }
    return Session(invocation, served, &feed).Run();
}

int FindDevices(const Invocation& invocation, Io& io, std::vector<std::uint16_t>& found, std::vector<BenchRow>& rows) {
    return Session(invocation, io).FindOnly(found, rows);
}

}  // namespace vnxcam
