// Worker processes of this same program, run side by side: pipes to each
// inherited by it alone, a process group of its own, and a stop that
// reaches it. One implementation per system (worker_posix.cpp,
// worker_windows.cpp).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace os {

// A worker: a child process of this same program whose standard output and error are
// pipes to this one, inherited by it alone, and whose standard input is a
// file (or nothing). It runs in a process group of its own, so that Ctrl+C
// at the terminal reaches only this program, which passes it on.
class Worker {
public:
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // arguments: the words after the program's name (on Windows a
    // --stop-channel is added, since console events do not reach a new
    // process group). input: a file for its standard input, empty for none. False, and error says why, when it
    // cannot be started. Several workers may be started at once, each from
    // a thread of its own; none inherits another's pipes.
    bool Start(const std::vector<std::string>& arguments, const std::string& input, std::string& error);
    // Appends what the worker wrote since the last call; false once both
    // pipes are closed.
    bool Read(std::string& out, std::string& err);
    // Once it has ended (and its pipes are drained): true, with its exit
    // status, or the name of what ended it ("SIGKILL") and status -1.
    bool Ended(int& status, std::string& endedBy);
    // Passes an interrupt on, as the exit status it stands for (130 Ctrl+C,
    // 143 SIGTERM, 129 SIGHUP).
    void Stop(int interruptStatus);
    // Ends it at once (it is no longer wanted).
    void Kill();

private:
    struct State;
    std::unique_ptr<State> m_state;
    friend void WaitForWorkers(const std::vector<Worker*>& workers, std::chrono::milliseconds time);
};

// Waits at most time for a worker's pipe to have something, or for an
// interrupt.
void WaitForWorkers(const std::vector<Worker*>& workers, std::chrono::milliseconds time);
// In a worker: listens on the stop channel its --stop-channel names (on
// Windows); a stop that comes on it is handed to onStop, as the exit status
// of the interrupt it stands for.
void ListenForStop(const std::string& channel, void (*onStop)(int status));

}  // namespace os
