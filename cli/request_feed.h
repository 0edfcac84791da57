// serve's requests, read on a thread of their own one line ahead of the
// session, so that a stop request is seen while a command runs.
#pragma once

#include <istream>
#include <memory>
#include <optional>

#include "cli/request.h"

namespace vnxcam {

// A request whose args are ["stop"]: it ends the command that runs, as
// Ctrl+C would, and the session with it.
bool IsStopRequest(const Request& request);

class RequestFeed {
public:
    explicit RequestFeed(std::istream& in);
    // Waits a moment for the reading to end; a read that still waits for
    // input then is left to the end of the program.
    ~RequestFeed();
    RequestFeed(const RequestFeed&) = delete;
    RequestFeed& operator=(const RequestFeed&) = delete;

    // The next request, waiting for it; nothing once the input ended, its
    // reading failed or a stop request was taken.
    std::optional<Request> Take();
    // The request read ahead, if there is one; never waits.
    std::optional<Request> TakeReady();
    // Whether a stop request was read, taken or not.
    bool Stopped() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace vnxcam
