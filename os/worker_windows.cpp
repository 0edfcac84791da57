// Windows: workers made inheriting only their own pipes, and a stop channel
// of our own for each, since a worker in a process group of its own gets no
// Ctrl+C (and under Wine no console event at all).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "os/error.h"
#include "os/process.h"
#include "os/wide.h"
#include "os/worker.h"

namespace os {
namespace {

// Set by ListenForStop and called on the HearStop thread.
void (*g_onStop)(int) = nullptr;

// One word of a command line as the C runtime splits it again.
std::wstring Quoted(const std::wstring& word) {
    // A word with no blank, tab, newline or quote passes as it is; an empty word is quoted so that
    // it survives as an empty argument.
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
    std::wstring quoted = L"\"";
    // Counts a run of backslashes not yet written, since their meaning depends on what follows:
    // before a quote they are doubled plus one, so a\"b becomes "a\\\"b"; before any other
    // character they stay as they are.
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

void CloseIfOpen(HANDLE& handle) {
    // Treats null and INVALID_HANDLE_VALUE alike as no handle, and leaves the handle null either
    // way.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

// Runs on its own thread and blocks for one byte on the stop channel. Byte n calls g_onStop(128 +
// n), undoing Stop's offset; a failed or empty read returns without calling.
DWORD WINAPI HearStop(void* channel) {
    unsigned char signal = 0;
    DWORD got = 0;
    if (ReadFile(static_cast<HANDLE>(channel), &signal, 1, &got, nullptr) && got == 1) g_onStop(128 + signal);
    return 0;
}

}  // namespace

// process is null until Start succeeds. out and err become null once drained to their end or
// broken. stop is the write end of the worker's stop channel.
struct Worker::State {
    HANDLE process = nullptr;
    HANDLE out = nullptr, err = nullptr, stop = nullptr;
    bool ended = false;
};

Worker::Worker() : m_state(std::make_unique<State>()) {}

Worker::~Worker() {
    Kill();
    CloseIfOpen(m_state->out);
    CloseIfOpen(m_state->err);
    CloseIfOpen(m_state->stop);
    CloseIfOpen(m_state->process);
}

namespace {

// A child process given exactly these handles to inherit (they must be
// inheritable), whatever else this program holds inheritable meanwhile:
// workers are started side by side.
bool CreateWithOnly(std::wstring& line, STARTUPINFOW startup, std::vector<HANDLE> inherited,
                    PROCESS_INFORMATION& made) {
    SIZE_T size = 0;
    // The first call only asks for the size of a list of one attribute.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
    STARTUPINFOEXW extended = {};
    extended.StartupInfo = startup;
    extended.StartupInfo.cb = sizeof extended;
    extended.lpAttributeList = attributes;
    const std::wstring program = Wide(ProgramFile());
    // The handle list limits inheritance to the given handles even though bInheritHandles is TRUE,
    // and CREATE_NEW_PROCESS_GROUP puts the worker in a group of its own.
    const bool created = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr) &&
                       CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                      &extended.StartupInfo, &made);
    // The error is kept across DeleteProcThreadAttributeList, so the caller's GetLastError sees
    // the failure of UpdateProcThreadAttribute or CreateProcessW.
    const DWORD failure = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    SetLastError(failure);
    return created;
}

}  // namespace

bool Worker::Start(const std::vector<std::string>& arguments, const std::string& input, std::string& error) {
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    HANDLE stopRead = nullptr, stopWrite = nullptr;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    // Inheritable, but named in this worker's own list of handles to
    // inherit, and closed here once it has them.
    const bool piped = CreatePipe(&outRead, &outWrite, &inherited, 0) && CreatePipe(&errRead, &errWrite, &inherited, 0) &&
                       CreatePipe(&stopRead, &stopWrite, &inherited, 0);
    // The input is opened inheritable, for the worker's stdin, and NUL stands in for an empty
    // path. The sharing flags leave the file usable by others. If any pipe failed, no file is
    // opened and nothing is started.
    HANDLE in = piped ? CreateFileW(Wide(input.empty() ? "NUL" : input).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)
                      : INVALID_HANDLE_VALUE;
    bool started = false;
    if (in != INVALID_HANDLE_VALUE) {
        // Only the child's ends of the pipes stay inheritable; the parent's own ends are not.
        for (HANDLE own : {outRead, errRead, stopWrite}) SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
        std::wstring line = Quoted(Wide(ProgramFile()));
        for (const std::string& word : arguments) line += L" " + Quoted(Wide(word));
        // The worker gets the stop pipe's read handle as a decimal number, which ListenForStop
        // parses back; an inherited handle keeps its value in the child.
        line += L" --stop-channel " + std::to_wstring(reinterpret_cast<std::uintptr_t>(stopRead));
        STARTUPINFOW startup = {};
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;
        PROCESS_INFORMATION made = {};
        started = CreateWithOnly(line, startup, {in, outWrite, errWrite, stopRead}, made);
        if (started) {
            CloseHandle(made.hThread);
            m_state->process = made.hProcess;
        }
    }
    // The error is read before the closes below, which may change the last error.
    if (!started) error = ErrorText(GetLastError());
    // The child's ends and the input are closed here whether or not the start succeeded, so the
    // pipes reach their end once the worker exits.
    CloseIfOpen(in);
    CloseIfOpen(outWrite);
    CloseIfOpen(errWrite);
    CloseIfOpen(stopRead);
    if (!started) {
        CloseIfOpen(outRead);
        CloseIfOpen(errRead);
        CloseIfOpen(stopWrite);
        return false;
    }
    m_state->out = outRead;
    m_state->err = errRead;
    m_state->stop = stopWrite;
    return true;
}

namespace {

// Peeks first so that ReadFile never blocks and reads exactly what is waiting. A failed peek or
// read, such as on a pipe broken by the worker's exit, closes the handle and marks that stream
// ended.
void Drain(HANDLE& pipe, std::string& text) {
    while (pipe != nullptr) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
            CloseIfOpen(pipe);
            return;
        }
        if (available == 0) return;
        std::string buffer(available, '\0');
        DWORD got = 0;
        if (!ReadFile(pipe, buffer.data(), available, &got, nullptr)) {
            CloseIfOpen(pipe);
            return;
        }
        text.append(buffer, 0, got);
    }
}

}  // namespace

bool Worker::Read(std::string& out, std::string& err) {
    Drain(m_state->out, out);
    Drain(m_state->err, err);
    return m_state->out != nullptr || m_state->err != nullptr;
}

// Polls the process with a zero wait and reports only after both pipes are closed. The status is
// the exit code, for example 1 after Kill, and endedBy is always empty.
bool Worker::Ended(int& status, std::string& endedBy) {
    if (!m_state->ended && m_state->process != nullptr && WaitForSingleObject(m_state->process, 0) == WAIT_OBJECT_0)
        m_state->ended = true;
    if (!m_state->ended || m_state->out != nullptr || m_state->err != nullptr) return false;
    DWORD code = 0;
    GetExitCodeProcess(m_state->process, &code);
    status = static_cast<int>(code);
    endedBy.clear();
    return true;
}

// Writes the byte interruptStatus - 128 for the worker's HearStop thread; 130 is sent as 2 and
// comes back as 130. A failed write is ignored.
void Worker::Stop(int interruptStatus) {
    if (m_state->stop == nullptr || m_state->ended) return;
    const unsigned char signal = static_cast<unsigned char>(interruptStatus - 128);
    DWORD written = 0;
    WriteFile(m_state->stop, &signal, 1, &written, nullptr);
}

void Worker::Kill() {
    if (m_state->process == nullptr || m_state->ended) return;
    // The worker's exit code becomes 1, and the call waits without limit for it to end.
    TerminateProcess(m_state->process, 1);
    WaitForSingleObject(m_state->process, INFINITE);
    m_state->ended = true;
}

// Ignores the workers and sleeps for the time but at most 10 ms, so 250 ms sleeps 10.
void WaitForWorkers(const std::vector<Worker*>&, std::chrono::milliseconds time) {
    Sleep(static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(time.count(), 10)));
}

// channel is the decimal handle given after --stop-channel. Zero or text that does not parse means
// no channel and no thread. The thread's handle is closed at once, but the thread keeps running.
void ListenForStop(const std::string& channel, void (*onStop)(int status)) {
    g_onStop = onStop;
    const auto value = static_cast<std::uintptr_t>(std::strtoull(channel.c_str(), nullptr, 10));
    if (value == 0) return;
    const HANDLE thread = CreateThread(nullptr, 0, HearStop, reinterpret_cast<void*>(value), 0, nullptr);
    if (thread != nullptr) CloseHandle(thread);
}

}  // namespace os
