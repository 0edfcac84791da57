/*
 * Runs one library session for a command, a script or serve. Run initializes the camera library,
 * selects the named device or each device in turn, runs the work, and uninitializes after it,
 * whether the work ended normally, by an interruption or by a std::exception. RunUnit picks the
 * work by the invocation's kind. In serve it takes requests from a RequestFeed, checks and runs
 * each one, and answers it on standard output as one JSON line carrying its id. RunSession wraps
 * the Io for serve, so that a stop request looks like an interruption to the commands and to their
 * waits.
 */
#include "cli/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>

#include "cli/actions.h"
#include "cli/camera.h"
#include "cli/library.h"
#include "cli/printable.h"
#include "cli/request.h"
#include "cli/request_feed.h"
#include "cli/run.h"
#include "cli/system.h"
#include "cli/usage_error.h"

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
    // Returns nullptr for words never kept; the pointer points into the map and is good only until
    // Keep clears it.
    const Command* Find(const std::vector<std::string>& words) const {
        const auto found = m_commands.find(words);
        return found == m_commands.end() ? nullptr : &found->second;
    }

    void Keep(const std::vector<std::string>& words, const Command& command) {
        if (!Keepable(words)) return;
        // Past 256 entries the whole map is dropped at once; a polling program soon refills it
        // with the few words it repeats.
        if (m_commands.size() >= kMost) m_commands.clear();
        m_commands.emplace(words, command);
    }

private:
    static constexpr std::size_t kMost = 256;

    // Example: {"asic","read","20","4"} is kept, while {"sensor","write","--from=t"} is not,
    // because one of its words starts with --from.
    static bool Keepable(const std::vector<std::string>& words) {
        if (words.size() < 2 || (words[0] != "asic" && words[0] != "sensor")) return false;
        if (words[1] != "read" && words[1] != "write") return false;
        // A table file's content may change between two requests.
        return std::none_of(words.begin(), words.end(),
                            [](const std::string& word) { return word.rfind("--from", 0) == 0; });
    }

    std::map<std::vector<std::string>, Command> m_commands;
};

// One row of the per-device table; seconds runs from before the device is selected to after its
// unit ends.
struct DeviceRow {
    std::uint16_t device = 0;
    bool ok = false;
    double seconds = 0;
};

class Session {
public:
    // feed is null outside serve; only the serve paths use it.
    Session(const Invocation& invocation, Io& io, RequestFeed* feed = nullptr)
        : m_invocation(invocation), m_io(io), m_context{io, invocation.options, {}}, m_feed(feed) {}

    int Run() {
        int status = 0;
        try {
            status = Initialized() ? RunDevices() : 1;
        } catch (const Interrupted& interruption) {
            status = Stopped(interruption);
        } catch (const std::exception& error) {
            status = Failed(error.what());
        }
        // The device and the request in hand are dropped before uninitializing, so a report of
        // that failure names neither of them.
        m_context.device = std::nullopt;
        m_request.reset();
        // A failure to uninitialize replaces only a status of 0, so an earlier failure keeps its
        // own status.
        if (!camera::UnInitialize()) {
            const int failed = Failed("the camera library did not uninitialize" + OddResults());
            if (status == 0) status = failed;
        }
        m_io.out.flush();
        // Output that failed, even on the last flush, turns success into a failure; Stopped with
        // an empty interruption reports it.
        if (m_context.OutputFailed() && status == 0) status = Stopped({});
        return status;
    }

private:
    const Invocation& m_invocation;
    Io& m_io;
    Context m_context;
    RequestFeed* m_feed;  // serve: the requests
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
        // The interruption's state, when it has one, follows the message after a semicolon.
        const std::string held = interruption.state.empty() ? "" : "; " + interruption.state;
        // An interruption wins over lost output; in serve, the Io's interruption also stands for a
        // stop request.
        if (m_io.interrupted()) {
            const std::string name = m_io.interruptName();
            outcome.error = "interrupted" + (name.empty() ? "" : " by " + name) + held;
            Report(outcome, "vnxcam: ", std::nullopt, m_io.interruptStatus());
            if (Serving()) AnswerStop();
            return m_io.interruptStatus();
        }
        // Otherwise output was lost: standard output if its stream failed, else standard error.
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
        // The odd results the library gathered are added to a failure message after a colon; the
        // text is empty when there were none.
        return odd.empty() ? "" : ": " + camera::Joined(odd);
    }

    bool Initialized() {
        // The notice is shown only when standard error is a console.
        if (library::Simulated() && m_io.errorIsConsole)
            m_context.Inform("vnxcam: simulated modules answer: VnxCamLib.dll is our simulator, not the maker's library");
        if (camera::Initialize()) return true;
        Failed("the camera library did not initialize" + OddResults());
        return false;
    }

    // status: the exit status that an answer of serve gives.
    void Report(const Outcome& outcome, const std::string& where, std::optional<int> line, int status = 1) {
        // In serve, failures go to standard error and the answer goes out only while a request is
        // in hand; the --json lines below are never written.
        if (Serving()) {
            if (!outcome.ok) m_io.err << Printable(where + outcome.error) << '\n';
            if (m_request) Answer(outcome, status);
            return;
        }
        const std::string device =
            Options().devices && m_context.device ? "device " + std::to_string(*m_context.device) + ": " : "";
        if (!outcome.ok) m_io.err << Printable(where + device + outcome.error) << '\n';
        // Recorded for Worst, so that a usage failure found while running exits with 2.
        if (outcome.usage) m_usageFailed = true;
        if (!Options().json) return;
        m_io.out << JsonLine(ResultObject(outcome, m_context.device, line)) << '\n';
    }

    // serve: the answer to the request in hand, what --json prints for its
    // command between its id and its exit status, and flushed.
    void Answer(const Outcome& outcome, int status) {
        Json object = ResultObject(outcome, m_context.device, std::nullopt);
        // The exit status rides in the answer, since serve itself keeps running.
        object["exit"] = status;
        m_io.out << WithId(*m_request, JsonLine(object)) << '\n' << std::flush;
    }

    // serve: the stop request that ended the session, answered after the
    // command it stopped.
    void AnswerStop() {
        // The stop is answered only if it is the request read ahead; its exit 0 follows the
        // stopped command's own answer.
        const std::optional<Request> stop = m_feed->TakeReady();
        if (!stop || !IsStopRequest(*stop)) return;
        m_request = stop->id;
        Answer({}, 0);
        m_request.reset();
    }

    // serve: the answer to a line that is no request, or whose command does
    // not pass the checks; nothing was run.
    void Refuse(const std::string& error) {
        // Exit 2: nothing ran, just as for a command whose words fail the checks.
        const Json object = {{"ok", false}, {"exit", 2}, {"error", error}};
        if (m_invocation.verbose) m_io.err << Printable("vnxcam: " + error) << '\n';
        m_io.out << WithId(*m_request, JsonLine(object)) << '\n' << std::flush;
    }

    // serve: the requests, one after another, until the input ends.
    bool RunRequests() {
        // A single checker serves the whole session; each request's number, counted from 1, is
        // passed to it.
        ScriptLineChecker checker(Options(), "the requests");
        for (int number = 1;; ++number) {
            // Checked before each wait, so an interruption between requests ends the loop by
            // throwing.
            m_context.StopIfInterrupted();
            std::optional<Request> request = m_feed->Take(m_io.interrupted);
            if (!request) break;
            m_request = request->id;
            // A read that an interruption ended is no line cut short.
            if (request->cutShort && m_io.interruptEndedRead()) throw Interrupted{};
            // A refusal is answered here with its reason; Serve answers the requests it runs
            // itself.
            if (const auto refused = Serve(*request, checker, number)) Refuse(*refused);
            m_request.reset();
            // Lost output ends serve by a throw, which Run reports through Stopped.
            if (m_context.OutputFailed()) throw Interrupted{};
            // last: the input ended with this line, so nothing more is read.
            if (request->last) break;
        }
        m_context.StopIfInterrupted();
        return true;
    }

    // Runs the request's command and answers it; what is wrong with the
    // request when it is not run.
    std::optional<std::string> Serve(const Request& request, ScriptLineChecker& checker, int number) {
        if (!request.error.empty()) return request.error;
        if (request.args == std::vector<std::string>{"version"}) {
            Outcome outcome;
            // version is answered without running anything on the device.
            outcome.fields = {{"program", "vnxcam"}, {"version", VNXCAM_VERSION}, {"platform", sys::PlatformName()}};
            Answer(outcome, 0);
            return std::nullopt;
        }
        if (IsStopRequest(request)) {
            // The stop is answered first, and the request in hand is dropped so that Stopped's
            // report sends no second answer; the throw then ends the session as an interruption.
            Answer({}, 0);
            m_request.reset();
            throw Interrupted{};
        }
        Invocation one;
        one.kind = Invocation::Kind::Command;
        // Each request runs against the device selected for the session, if any.
        one.options.device = m_context.device;
        // Words seen before skip the check and reuse its result.
        if (const Command* checked = m_checked.Find(request.args)) {
            one.command = *checked;
        } else {
            try {
                one.command = checker.Check(request.args, number, m_io);
            } catch (const UsageError& error) {
                // The usage error's message becomes the refusal, with exit 2.
                return error.what();
            }
            m_checked.Keep(request.args, one.command);
        }
        // serve cannot ask, so a command that needs confirmation is refused with its question.
        if (const auto question = ConfirmationQuestion(one)) return *question + " Give --yes to confirm.";
        Outcome outcome = [&] {
            const RequestFeed::Running running(*m_feed);
            return Execute(one.command, m_context);
        }();
        if (!one.command.warnings.empty()) outcome.fields["warnings"] = one.command.warnings;
        if (m_invocation.verbose)
            for (const std::string& warning : one.command.warnings)
                m_io.err << Printable("vnxcam: warning: " + warning) << '\n';
        if (!outcome.ok && m_invocation.verbose) m_io.err << Printable("vnxcam: " + outcome.error) << '\n';
        // Exit 0 on success, 2 for a usage failure found while running, else 1.
        Answer(outcome, outcome.ok ? 0 : outcome.usage ? 2 : 1);
        return std::nullopt;
    }

    bool RunUnit() {
        if (Serving()) return RunRequests();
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
            // Without keepGoing, the first failing line ends the script and the rest do not run.
            if (!script.keepGoing) break;
        }
        return allOk;
    }

    bool Select(std::uint16_t device, bool report) {
        if (camera::SelectDevice(device)) {
            m_context.device = device;
            return true;
        }
        // report is false when every index is tried, where a refusal only marks the end.
        if (report) Failed("the library refused device " + std::to_string(device), {{"device", device}});
        return false;
    }

    // 1 after a library failure, 2 when a failure was bad input found only
    // while running (a file that does not fit the flash).
    int Worst() const { return m_usageFailed ? 2 : 1; }

    int RunDevices() {
        if (!Options().devices) {
            // Without --devices, one unit runs: on the device named, or with no selection when
            // none is named.
            if (Options().device && !Select(*Options().device, true)) return 1;
            return RunUnit() ? 0 : Worst();
        }
        std::vector<DeviceRow> rows;
        const DeviceSelection& selection = *Options().devices;
        // Returns false only when the library refused the device; a failed unit still adds its row
        // and returns true.
        const auto runOne = [&](std::uint16_t device, bool mustExist) {
            const Clock::time_point start = Clock::now();
            // Cleared first, so that a refusal's report names no device.
            m_context.device = std::nullopt;
            if (!Select(device, mustExist)) return false;
            const bool ok = RunUnit();
            rows.push_back({device, ok, std::chrono::duration<double>(Clock::now() - start).count()});
            return true;
        };
        if (selection.all) {
            // all: indexes from 0 upward, stopping at the first one refused or at
            // kMostDevicesOfAll.
            for (std::uint16_t device = 0; device < kMostDevicesOfAll && runOne(device, false); ++device) {
            }
        } else {
            for (std::uint16_t device : selection.list) {
                m_context.StopIfInterrupted();
                // A listed device that is refused is reported, and it still counts as a failed row
                // with no time.
                if (!runOne(device, true)) rows.push_back({device, false, 0});
            }
        }
        // No row: no device was ever selected, for instance index 0 refused under all.
        if (rows.empty()) {
            m_context.device = std::nullopt;
            return Failed("the library accepted no device index");
        }
        PrintTable(rows);
        // Any failed row makes the whole run exit with Worst.
        for (const DeviceRow& row : rows)
            if (!row.ok) return Worst();
        return 0;
    }

    void PrintTable(const std::vector<DeviceRow>& rows) {
        // The table goes to standard error, and --json leaves it out entirely.
        if (Options().json) return;
        m_io.err << "device  result  seconds\n";
        for (const DeviceRow& row : rows) {
            char line[64];
            // Example: device 3, ok after 1.5 s, prints "     3  ok        1.500".
            std::snprintf(line, sizeof line, "%6u  %-6s  %7.3f\n", static_cast<unsigned>(row.device),
                          row.ok ? "ok" : "failed", row.seconds);
            m_io.err << line;
        }
    }
};

}  // namespace

int RunSession(const Invocation& invocation, Io& io) {
    // Commands and scripts run as they are; only serve starts the feed and wraps the Io.
    if (invocation.kind != Invocation::Kind::Serve) return Session(invocation, io).Run();
    // A stop request read while a command runs interrupts it as Ctrl+C would.
    io.in.tie(nullptr);
    // io.in was untied just before, so that the reads on the feed's thread never flush standard
    // output, which the session writes from its own thread.
    RequestFeed feed(io.in);
    // The real signal check, kept apart so that a stop request can be told from Ctrl+C.
    const auto signal = [&io] { return io.interrupted(); };
    Io served = io;
    // Either a stop request or a real signal counts as an interruption.
    served.interrupted = [&] { return feed.Stopped() || signal(); };
    served.interruptEndedRead = [&] { return feed.Stopped() || io.interruptEndedRead(); };
    // A real signal keeps its own status and name; a stop request alone gives 130 and "a stop
    // request".
    served.interruptStatus = [&] { return signal() || !feed.Stopped() ? io.interruptStatus() : 130; };
    served.interruptName = [&] {
        return signal() || !feed.Stopped() ? io.interruptName() : std::string("a stop request");
    };
    if (io.wait) {
        // Waits in slices of at most 20 ms, so that a stop request cuts the wait short. A 50 ms
        // wait runs as 20, 20 and 10. It returns false when interrupted and true when the whole
        // time passed.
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
    // The feed outlives the session that uses it; its destructor then waits up to a second for the
    // reading to end.
    return Session(invocation, served, &feed).Run();
}

}  // namespace vnxcam
