#include "cli/request_feed.h"

#include <atomic>
#include <chrono>

#include "cli/system.h"

namespace vnxcam {

bool IsStopRequest(const Request& request) {
    return request.error.empty() && request.args.size() == 1 && request.args[0] == "stop";
}

// Shared with the reading thread, which may outlive the feed.
struct RequestFeed::State {
    explicit State(std::istream& in) : reader(in) {}

    RequestReader reader;
    sys::Monitor monitor;
    std::optional<Request> ready;  // read ahead, not taken yet
    bool ended = false;            // the reading is over: nothing more comes
    bool closing = false;          // the session is over: read no more
    std::atomic<bool> stopped{false};

    void Read() {
        for (;;) {
            std::optional<Request> request = reader.Next();
            const sys::Locked locked(monitor);
            if (!request) break;
            // A stop is for the command that runs once those before it were
            // taken.
            while (ready && !closing) monitor.Wait();
            if (closing) break;
            const bool stop = IsStopRequest(*request);
            if (stop) stopped = true;
            const bool last = request->last || stop;
            ready = std::move(request);
            monitor.NotifyAll();
            if (last) break;
        }
        const sys::Locked locked(monitor);
        ended = true;
        monitor.NotifyAll();
    }
};

RequestFeed::RequestFeed(std::istream& in) : m_state(std::make_shared<State>(in)) {
    sys::StartThread([state = m_state] { state->Read(); });
}

RequestFeed::~RequestFeed() {
    State& state = *m_state;
    const sys::Locked locked(state.monitor);
    state.closing = true;
    state.monitor.NotifyAll();
    // A test's input ends at once; a program's may wait for ever, and the
    // reading thread, which owns what it uses, then ends with the program.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!state.ended) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        state.monitor.Wait(left);
    }
}

std::optional<Request> RequestFeed::Take() {
    State& state = *m_state;
    const sys::Locked locked(state.monitor);
    while (!state.ready && !state.ended) state.monitor.Wait();
    std::optional<Request> request = std::exchange(state.ready, std::nullopt);
    state.monitor.NotifyAll();
    return request;
}

std::optional<Request> RequestFeed::TakeReady() {
    const sys::Locked locked(m_state->monitor);
    std::optional<Request> request = std::exchange(m_state->ready, std::nullopt);
    m_state->monitor.NotifyAll();
    return request;
}

bool RequestFeed::Stopped() const { return m_state->stopped; }

}  // namespace vnxcam
