/*
 * Appends lines to a trace file. The first failed write is reported once on standard error and
 * closes the file; writes then do nothing until Open succeeds again.
 */
#include "device/trace_file.h"

#include <cerrno>
#include <cstring>

#include "os/stream.h"

namespace vnx {

bool TraceFile::Open(const std::string& path) {
    Close();
    m_file = os::OpenForAppending(path);
    m_path = path;
    return m_file != nullptr;
}

void TraceFile::Close() {
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
}

void TraceFile::Write(const std::string& line) {
    if (m_file == nullptr) return;
    const std::string text = line + '\n';
    // Cleared so that a short write without errno reads "a short write".
    errno = 0;
    if (os::AppendWhole(m_file, text)) return;
    const char* why = errno != 0 ? std::strerror(errno) : "a short write";
    std::fprintf(stderr, "%s: cannot write %s (%s); tracing stops here\n", m_who.c_str(), m_path.c_str(), why);
    std::fclose(m_file);
    m_file = nullptr;
}

}  // namespace vnx
