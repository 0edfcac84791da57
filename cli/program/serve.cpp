#include "cli/program/serve.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands/actions.h"
#include "cli/files/input_error.h"
#include "cli/output/interrupted.h"
#include "cli/output/json_line.h"
#include "cli/output/printable.h"
#include "cli/parsing/request.h"
#include "cli/parsing/request_feed.h"
#include "cli/program/confirmation.h"
#include "cli/program/session.h"
#include "os/console.h"

#ifndef VNXCAM_VERSION
#error "the build defines VNXCAM_VERSION"
#endif

namespace vnxcam {
namespace {

using Clock = std::chrono::steady_clock;

// The register reads and writes checked before, by their words.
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

// A session whose work is the requests, each answered on one line; its
// failures are the answers' too.
class ServeSession : public Session {
public:
    ServeSession(const Invocation& invocation, Io& io, RequestFeed& feed)
        : Session(invocation, io, "vnxcam serve"), m_feed(feed) {}

protected:
    bool RunUnit() override { return RunRequests(); }

    void Report(const Outcome& outcome, const std::string& where, std::optional<int>, int status) override {
        if (!outcome.ok) m_io.err << Printable(where + outcome.error) << '\n';
        if (m_request) Answer(outcome, status);
    }

    // Each request's device is held when it runs.
    bool HoldsDeviceFirst() const override { return false; }
    void InterruptReported() override { AnswerStop(); }
    void OutputLost() override { m_request.reset(); }
    void WorkEnded() override { m_request.reset(); }

private:
    RequestFeed& m_feed;
    std::optional<std::string> m_request;  // the id of the request in hand, as its JSON text
    CheckedRegisterCommands m_checked;

    // The answer to the request in hand, what --json prints for its
    // command between its id and its exit status, and flushed.
    void Answer(const Outcome& outcome, int status) {
        Json object = ResultObject(outcome, m_env.device, std::nullopt);
        object["exit"] = status;
        m_io.out << WithId(*m_request, JsonLine(object)) << '\n' << std::flush;
    }

    // The stop request that ended the session, answered after the
    // command it stopped.
    void AnswerStop() {
        const std::optional<Request> stop = m_feed.TakeReady();
        if (!stop || !IsStopRequest(*stop)) return;
        m_request = stop->id;
        Answer({}, 0);
        m_request.reset();
    }

    // The answer to a line that is no request, or whose command does
    // not pass the checks; nothing was run.
    void Refuse(const std::string& error) {
        const Json object = {{"ok", false}, {"exit", 2}, {"error", error}};
        if (m_invocation.verbose) m_io.err << Printable("vnxcam: " + error) << '\n';
        m_io.out << WithId(*m_request, JsonLine(object)) << '\n' << std::flush;
    }

    // The requests, one after another, until the input ends.
    bool RunRequests() {
        ScriptLineChecker checker(Options(), "the requests");
        for (int number = 1;; ++number) {
            m_env.StopIfInterrupted();
            std::optional<Request> request = m_feed.Take(m_io.interrupted);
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
            outcome.fields = {{"program", "vnxcam"}, {"version", VNXCAM_VERSION}, {"platform", os::PlatformName()}};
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
            const RequestFeed::Running running(m_feed);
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
};

}  // namespace

int RunServe(const Invocation& invocation, Io& io) {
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
    return ServeSession(invocation, served, feed).Run();
}

}  // namespace vnxcam
