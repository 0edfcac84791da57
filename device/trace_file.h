// A trace file: one line per call, appended and flushed at once.
#pragma once

#include <cstdio>
#include <string>

namespace vnx {

class TraceFile {
public:
    // who names the writer and its variable in what it says on standard
    // error ("VnxCamLib simulator: VNXSIM_TRACE").
    explicit TraceFile(std::string who) : m_who(std::move(who)) {}
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;
    ~TraceFile() { Close(); }

    // Appends to the file at path from now on. False when it cannot be opened.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // The line and LF, flushed. At the first failure (a full disk, a short
    // write) it says so once on standard error and traces nothing more, so
    // that no line is lost silently or glued to the next.
    void Write(const std::string& line);

private:
    std::string m_who;
    std::FILE* m_file = nullptr;
    std::string m_path;
};

}  // namespace vnx
