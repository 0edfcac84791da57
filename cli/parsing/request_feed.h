// serve's requests. The session reads them itself; a command that runs for
// a while has the next line read beside it, so that a stop request is seen
// while it runs.
#pragma once

#include <chrono>
#include <functional>
#include <istream>
#include <memory>
#include <optional>

#include "cli/parsing/request.h"

namespace vnxcam {

// A request whose args are ["stop"]: it ends the command that runs, as
// Ctrl+C would, and the session with it.
bool IsStopRequest(const Request& request);

class RequestFeed {
public:
    // awaitInput, when given, is called before the session's own read.
    explicit RequestFeed(std::istream& in, std::function<void(std::chrono::microseconds)> awaitInput = {});
    // Waits a moment for a read beside a command to end; one that still
    // waits for input then is left to the end of the program.
    ~RequestFeed();
    RequestFeed(const RequestFeed&) = delete;
    RequestFeed& operator=(const RequestFeed&) = delete;

    // The next request; nothing once the input ended, its reading failed,
    // or a stop or last request was taken. While a read beside a command
    // still waits for input, interrupted is asked now and then.
    std::optional<Request> Take(const std::function<bool()>& interrupted);
    // The request read beside a command, if there is one; never waits.
    std::optional<Request> TakeReady();
    // Whether a stop request was read, taken or not.
    bool Stopped() const;

    // A command runs while the returned object lives.
    class Running {
    public:
        explicit Running(RequestFeed& feed);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        RequestFeed& m_feed;
    };

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace vnxcam
