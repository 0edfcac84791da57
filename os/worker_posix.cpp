// POSIX: workers started with fork and exec, in a process group of their
// own; a stop is the signal itself.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "os/process.h"
#include "os/worker.h"

namespace os {
namespace {

// Gives the name Ended reports for a signal death; a number not in the list comes out as, for
// example, "signal 7".
std::string SignalName(int number) {
    switch (number) {
        case SIGKILL: return "SIGKILL";
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        default: return "signal " + std::to_string(number);
    }
}

}  // namespace

// pid stays -1 until Start succeeds. out and err are the parent's read ends of the child's stdout
// and stderr pipes, set to -1 once drained to their end. status holds the raw waitpid word once
// ended is set.
struct Worker::State {
    pid_t pid = -1;
    int out = -1, err = -1;
    bool ended = false;
    int status = 0;
};

Worker::Worker() : m_state(std::make_unique<State>()) {}

// Kill reaps a still running child first, and does nothing for one already reaped, before the pipe
// ends are closed.
Worker::~Worker() {
    Kill();
    if (m_state->out >= 0) close(m_state->out);
    if (m_state->err >= 0) close(m_state->err);
}

bool Worker::Start(const std::vector<std::string>& arguments, const std::string& input, std::string& error) {
    int out[2], err[2];
    // O_CLOEXEC keeps these ends out of any program this process execs; dup2 in the child makes
    // copies on descriptors 0 to 2 that do not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return false;
    }
    const std::string program = ProgramFile();
    std::vector<char*> argv;
    // execv takes char*, so the arguments are copied into words, whose buffers must stay unchanged
    // and alive until execv.
    std::vector<std::string> words = arguments;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const char* inputPath = input.empty() ? "/dev/null" : input.c_str();
    const pid_t pid = fork();
    if (pid == 0) {
        // Runs in the child only. Any failure to set up the standard descriptors exits with 127,
        // through _exit so the parent's atexit handlers and stream buffers are not run here.
        setpgid(0, 0);
        const int in = open(inputPath, O_RDONLY);
        if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0)
            _exit(127);
        // Ignored dispositions survive execv, so these are set back to default; otherwise the
        // worker would, for example, ignore SIGPIPE whenever this process does.
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(number, SIG_DFL);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // errno is taken at once after fork, because the close calls below may change it.
    const int saved = errno;
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        error = std::strerror(saved);
        close(out[0]);
        close(err[0]);
        return false;
    }
    setpgid(pid, pid);  // also here, so that no stop comes before the child's own call
    m_state->pid = pid;
    m_state->out = out[0];
    m_state->err = err[0];
    // Non-blocking read ends let Drain stop at EAGAIN instead of waiting for the child to write.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    return true;
}

namespace {

// What a non-blocking pipe holds; closes it at its end.
void Drain(int& fd, std::string& text) {
    char buffer[65536];
    // Returns with fd open when the pipe is merely empty; end of file or any error other than
    // EINTR closes it and sets -1, so later calls skip it.
    while (fd >= 0) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        close(fd);
        fd = -1;
    }
}

}  // namespace

// True while either pipe is still open; false once both have reached their end.
bool Worker::Read(std::string& out, std::string& err) {
    Drain(m_state->out, out);
    Drain(m_state->err, err);
    return m_state->out >= 0 || m_state->err >= 0;
}

// Reports only once the child is reaped and both pipes are drained to their end, so no output is
// lost. A death by signal gives status -1 and the signal's name; otherwise exit(3), say, gives 3
// and an empty endedBy.
bool Worker::Ended(int& status, std::string& endedBy) {
    if (!m_state->ended && m_state->pid > 0) {
        int raw = 0;
        const pid_t done = waitpid(m_state->pid, &raw, WNOHANG);
        if (done == m_state->pid) {
            m_state->ended = true;
            m_state->status = raw;
        }
    }
    if (!m_state->ended || m_state->out >= 0 || m_state->err >= 0) return false;
    if (WIFSIGNALED(m_state->status)) {
        status = -1;
        endedBy = SignalName(WTERMSIG(m_state->status));
    } else {
        status = WEXITSTATUS(m_state->status);
        endedBy.clear();
    }
    return true;
}

void Worker::Stop(int interruptStatus) {
    // interruptStatus is a shell-style 128 plus signal, so 130 sends signal 2; it goes to the
    // worker's pid, not its group.
    if (m_state->pid > 0 && !m_state->ended) kill(m_state->pid, interruptStatus - 128);
}

// Blocks until the child is reaped, and marks it ended so Stop and the destructor do nothing
// afterwards.
void Worker::Kill() {
    if (m_state->pid <= 0 || m_state->ended) return;
    kill(m_state->pid, SIGKILL);
    int raw = 0;
    waitpid(m_state->pid, &raw, 0);
    m_state->ended = true;
    m_state->status = raw;
}

// Waits until any open pipe of the given workers has data or has reached its end, or the time
// passes; callers then call Read. With no open pipes it just sleeps for the time.
void WaitForWorkers(const std::vector<Worker*>& workers, std::chrono::milliseconds time) {
    std::vector<pollfd> pipes;
    for (Worker* worker : workers)
        for (int fd : {worker->m_state->out, worker->m_state->err})
            if (fd >= 0) pipes.push_back({fd, POLLIN, 0});
    poll(pipes.data(), pipes.size(), static_cast<int>(time.count()));
}

// Signals reach a worker directly.
void ListenForStop(const std::string&, void (*)(int)) {}

}  // namespace os
