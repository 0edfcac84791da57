// What differs between Windows and POSIX for a bench of modules: the lock
// that keeps a device to one program, the worker processes that run devices
// side by side with pipes of their own, and how a stop reaches them. One
// implementation per system (system_bench_windows.cpp,
// system_bench_posix.cpp), chosen by the build.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vnxcam::sys {

// This process's id.
unsigned long ProcessId();
// The file this program runs from.
std::string ProgramPath();
// The file of the camera library this program has loaded, empty when the
// library is part of the program itself.
std::string LibraryPath();
// The system's folder for temporary files, without a separator at its end.
std::string TemporaryFolder();
// Makes a folder, with its parents; whether it is there afterwards.
bool MakeFolder(const std::string& path);

// An exclusive lock on a file that other processes respect and that the
// system lets go of when its holder ends, however it ends. The file holds
// a text naming the holder, which the others can read.
class FileLock {
public:
    enum class Result { Held, Busy, Failed };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock at once or not at all. Busy: text is the holder's
    // text; Failed: text says why.
    Result TryTake(const std::string& path, const std::string& holder, std::string& text);
    void Release();

private:
#if defined(_WIN32)
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// A vnxcam worker: a child process whose standard output and error are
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
    // cannot be started.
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
// In a worker: listens on the stop channel its --stop-channel names; a stop
// that comes on it counts as an interrupt of this program.
void ListenForStop(const std::string& channel);

}  // namespace vnxcam::sys
