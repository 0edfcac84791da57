// The few system calls the recorder needs, on Windows (platform_windows.cpp)
// or natively (platform_posix.cpp), for the native tests and benchmarks.
#pragma once

#include <string>

namespace rec::platform {

// The file that holds the recorder's own code, and its folder (with the
// separator at its end).
std::string OwnFile();
std::string OwnFolder();
// The folder of the program that loaded the recorder, with the separator.
std::string ProgramFolder();
unsigned long ProcessId();
// Whether both paths lead to one existing file, whatever the spelling.
bool SameFile(const std::string& first, const std::string& second);

// When the program has no console (the console program), a message box
// with text; nothing otherwise.
void TellWithoutConsole(const std::string& text);

// A lock for the record's lines (the Windows build's C++ library has no
// std::mutex).
class Lock {
public:
    Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();
    void Acquire();
    void Release();

private:
    void* m_system;
};

class Locked {
public:
    explicit Locked(Lock& lock) : m_lock(lock) { m_lock.Acquire(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ~Locked() { m_lock.Release(); }

private:
    Lock& m_lock;
};

}  // namespace rec::platform
