#include "cli/parsing/request_feed.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "os/error.h"
#include "os/thread.h"

namespace vnxcam {
namespace {

// How often the watching thread looks whether a command still runs; one
// that runs a whole look long has the next line read beside it. A short
// command never does, and its session reads on its own thread.
constexpr std::chrono::milliseconds kLook{10};
// How often a session waiting for a read beside a command asks whether it
// was interrupted.
constexpr std::chrono::milliseconds kAskInterrupted{50};
// How long the session looks whether the next request has come before it
// sleeps in the read: a caller that sends its next request within that
// time (a Python loop of calls) has it taken without a wake-up.
constexpr std::chrono::microseconds kAwaitRequest{50};

}  // namespace

bool IsStopRequest(const Request& request) {
    return request.error.empty() && request.args.size() == 1 && request.args[0] == "stop";
}

// Shared with the watching thread, which may outlive the feed.
struct RequestFeed::State {
    State(std::istream& in, std::function<void(std::chrono::microseconds)> await)
        : reader(in), awaitInput(std::move(await)) {}

    RequestReader reader;
    const std::function<void(std::chrono::microseconds)> awaitInput;
    os::Monitor monitor;
    std::optional<Request> ready;  // read beside a command, not taken yet
    bool ended = false;            // nothing more is read
    bool sessionReads = false;     // the session's thread is in the reader
    bool watcherReads = false;     // the watching thread is in the reader
    bool closing = false;          // the session is over
    std::atomic<bool> stopped{false};
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> commands{0};  // how many started

    // With the monitor held: what a read gave.
    void Accept(std::optional<Request>& request) {
        if (!request || request->last) ended = true;
        if (request && IsStopRequest(*request)) {
            stopped = true;
            ended = true;
        }
    }

    bool MayWatch() const { return !closing && !ended && !ready && !sessionReads; }

    void Watch() {
        std::uint64_t seen = 0;
        const os::Locked locked(monitor);
        while (!closing) {
            monitor.Wait(kLook);
            const std::uint64_t now = commands;
            const bool longRunning = running && now == seen;
            seen = now;
            if (!longRunning || !MayWatch()) continue;
            watcherReads = true;
            monitor.Unlock();
            std::optional<Request> request = reader.Next();
            monitor.Lock();
            watcherReads = false;
            Accept(request);
            ready = std::move(request);
            monitor.NotifyAll();
        }
        watcherReads = false;
        monitor.NotifyAll();
    }
};

RequestFeed::RequestFeed(std::istream& in, std::function<void(std::chrono::microseconds)> awaitInput)
    : m_state(std::make_shared<State>(in, std::move(awaitInput))) {
    if (!os::StartThread([state = m_state] { state->Watch(); }))
        throw std::runtime_error("a thread cannot be started: " + os::LastErrorText());
}

RequestFeed::~RequestFeed() {
    State& state = *m_state;
    const os::Locked locked(state.monitor);
    state.closing = true;
    state.monitor.NotifyAll();
    // A test's input ends at once; a program's may wait for ever, and the
    // watching thread, which owns what it uses, then ends with the program.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (state.watcherReads) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        state.monitor.Wait(left);
    }
}

std::optional<Request> RequestFeed::Take(const std::function<bool()>& interrupted) {
    State& state = *m_state;
    const os::Locked locked(state.monitor);
    while (state.watcherReads) {
        state.monitor.Wait(kAskInterrupted);
        if (state.watcherReads && interrupted()) return std::nullopt;
    }
    if (state.ready) return std::exchange(state.ready, std::nullopt);
    if (state.ended) return std::nullopt;
    state.sessionReads = true;
    state.monitor.Unlock();
    if (state.awaitInput) state.awaitInput(kAwaitRequest);
    std::optional<Request> request = state.reader.Next();
    state.monitor.Lock();
    state.sessionReads = false;
    state.Accept(request);
    return request;
}

std::optional<Request> RequestFeed::TakeReady() {
    const os::Locked locked(m_state->monitor);
    return std::exchange(m_state->ready, std::nullopt);
}

bool RequestFeed::Stopped() const { return m_state->stopped; }

RequestFeed::Running::Running(RequestFeed& feed) : m_feed(feed) {
    ++m_feed.m_state->commands;
    m_feed.m_state->running = true;
}

RequestFeed::Running::~Running() { m_feed.m_state->running = false; }

}  // namespace vnxcam
