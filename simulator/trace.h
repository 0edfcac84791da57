// The trace file of VNXSIM_TRACE: one line per call, each flushed at once.
#pragma once

#include <cstdio>
#include <string>

namespace sim {

class Trace {
public:
    Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    ~Trace() { Close(); }

    // Appends to the file at path from now on. False when it cannot be opened.
    bool Open(const std::string& path);
    void Close();

    // The line and LF, flushed. At the first failure (a full disk, a short
    // write) it says so once on standard error and traces nothing more, so
    // that no line is lost silently or glued to the next.
    void Write(const std::string& line);

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
};

}  // namespace sim
