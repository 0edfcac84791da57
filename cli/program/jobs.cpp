/*
 * Runs one command on several devices at once, each in a worker process that is a copy of this
 * program, with at most --jobs of them running. Run gets the device list (through FindDevices for
 * --devices all) and saves standard input to a temporary file. RunAll then loops: start workers up
 * to the limit, each started on a thread of its own, wait on them briefly, collect their output
 * and redraw the live lines. Collect sorts each worker's standard error into a row record,
 * progress records and plain messages. Finish prints each device's output whole in list order,
 * then the table, and returns the worst status.
 */
#include "cli/program/jobs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>

#include "cli/output/bench_table.h"
#include "cli/files/new_file.h"
#include "cli/output/printable.h"
#include "cli/program/session.h"
#include "os/console.h"
#include "os/error.h"
#include "os/file.h"
#include "os/paths.h"
#include "os/process.h"
#include "os/stream.h"
#include "os/thread.h"
#include "os/worker.h"

namespace vnxcam {
namespace {

using Clock = std::chrono::steady_clock;

// The time each pass of RunAll waits on the workers, so interruptions, returned launches and
// finished workers are looked at about this often even when no worker writes anything.
constexpr auto kWorkerPollEvery = std::chrono::milliseconds(20);
// Draw skips a redraw that comes sooner than this after the last one, unless it is the final one;
// with 20 ms passes, roughly one pass in five redraws.
constexpr auto kLiveRedrawEvery = std::chrono::milliseconds(100);
// Added to a device's messages only when its row reports that the library did not initialize and
// another worker was already running when this one started.
const std::string kOnlyOneProgram =
    "the camera library did not initialize while other workers ran: the library may allow only one program at a "
    "time (run without --jobs)";

// A worker's start, on a thread of its own: on Windows a process's start
// returns only once the new process runs, so the workers start side by side
// rather than one after another.
struct Launch {
    // Guards the three fields below, which the launch thread writes and Launched reads; started
    // and error mean something only once returned is true.
    os::Monitor monitor;
    bool returned = false, started = false;
    std::string error;
};

// One device of the run, waiting, starting, running or done.
struct Job {
    std::uint16_t device = 0;
    // The launch thread keeps a raw pointer to this worker, so it must not be replaced while
    // launch is set.
    std::unique_ptr<os::Worker> worker;
    std::shared_ptr<Launch> launch;  // until its start has returned
    bool started = false, done = false;
    bool othersRan = false;  // when it started
    Clock::time_point start;
    std::string out, err, pending;  // pending: standard error's unfinished line
    std::string live;               // its last progress line
    // Filled from the worker's row record, or set to an empty row when none came or the worker
    // could not be started; Finish dereferences it for every started job.
    std::optional<BenchRow> row;
    // The worker's exit status, with a negative status counted as 1.
    int status = 0;
};

// Options whose value is the next word; WithoutBenchOptions drops both words.
bool TakesValue(const std::string& word) {
    return word == "--devices" || word == "--jobs" || word == "--expect-devices";
}

// The same options written as one word with "=", dropped as a single word.
bool IsValueForm(const std::string& word) {
    for (const char* option : {"--devices=", "--jobs=", "--expect-devices="})
        if (word.rfind(option, 0) == 0) return true;
    return false;
}

class Jobs {
public:
    Jobs(const Invocation& invocation, const std::vector<std::string>& arguments, Io& io)
        : m_invocation(invocation),
          m_options(invocation.options),
          m_io(io),
          // A console that does not take escape sequences gets the table
          // alone, never the lines' escapes as text.
          m_live(io.errorIsConsole && !m_options.quiet && !m_options.json && os::StandardErrorTakesEscapes()),
          m_words(WithoutBenchOptions(arguments)) {}

    // A nonzero status from FindDevices (nothing found, or the wrong count for --expect-devices)
    // ends the run before any worker starts. The input file is removed only after RunAll returns,
    // and RunAll returns only when no worker is still running.
    int Run(const std::string& input) {
        std::vector<std::uint16_t> devices = m_options.devices->list;
        std::vector<BenchRow> rows;
        if (m_options.devices->all) {
            if (const int refused = FindDevices(m_invocation, m_io, devices, rows)) return refused;
        }
        if (!input.empty() && !SaveInput(input)) return 1;
        for (std::uint16_t device : devices) {
            m_jobs.push_back(std::make_unique<Job>());
            m_jobs.back()->device = device;
        }
        RunAll();
        if (!m_inputFile.empty()) os::RemoveFile(m_inputFile);
        return Finish(rows);
    }

private:
    const Invocation& m_invocation;
    const GlobalOptions& m_options;
    Io& m_io;
    bool m_live;
    std::vector<std::string> m_words;
    std::string m_inputFile;
    std::vector<std::unique_ptr<Job>> m_jobs;
    // Set once, on the first interruption; after that no further worker starts, and workers that
    // never started become "stopped" rows.
    bool m_stopped = false;
    // The number of live lines drawn last time, which is how far the next draw moves the cursor
    // up.
    std::size_t m_drawnLines = 0;
    Clock::time_point m_drawn;

    // What standard input held, in a file that each worker reads again.
    bool SaveInput(const std::string& input) {
        // The name is built with the separator the folder itself uses, plus the process id and an
        // attempt number. When a name cannot be created, the next attempt number is tried, up to
        // 100 attempts.
        const std::string folder = os::TemporaryFolder();
        const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
        for (int attempt = 0; attempt < 100 && m_inputFile.empty(); ++attempt) {
            const std::string path = folder + separator + "vnxcam-input-" + std::to_string(os::ProcessId()) + "-" +
                                     std::to_string(attempt);
            std::FILE* file = os::CreateNewFile(path, "");
            if (file == nullptr) continue;
            // Both the write and the close must succeed; a file that is only partly written is
            // removed and another name is tried.
            const bool written = std::fwrite(input.data(), 1, input.size(), file) == input.size();
            if (std::fclose(file) == 0 && written) {
                m_inputFile = path;
            } else {
                os::RemoveFile(path);
            }
        }
        if (!m_inputFile.empty()) return true;
        m_io.err << "vnxcam: standard input cannot be kept for the workers: " << os::LastErrorText() << '\n';
        return false;
    }

    // A job whose launch has not yet returned counts as running, so it uses up a slot and keeps
    // RunAll looping.
    std::size_t Running() const {
        return static_cast<std::size_t>(
            std::count_if(m_jobs.begin(), m_jobs.end(), [](const auto& job) { return job->started && !job->done; }));
    }

    // Walks the jobs in list order and stops at the limit. For example, with --jobs 2 and devices
    // 3, 5 and 7, the first call starts 3 and 5, then returns on reaching 7; 7 starts on a later
    // pass, once 3 or 5 is done.
    void StartNext() {
        for (auto& job : m_jobs) {
            if (Running() >= *m_options.jobs) return;
            if (job->started) continue;
            // The worker gets --yes because Run in run.cpp asks for confirmation before it calls
            // RunJobs, so the question has already been answered here.
            std::vector<std::string> words = {"--worker", "--device", std::to_string(job->device), "--yes"};
            if (m_live) words.push_back("--live");
            words.insert(words.end(), m_words.begin(), m_words.end());
            // Counted before started is set, so the job does not count itself.
            job->othersRan = Running() > 0;
            job->started = true;
            job->start = Clock::now();
            job->worker = std::make_unique<os::Worker>();
            job->launch = std::make_shared<Launch>();
            // The lambda takes its own copies of the words, the input path and the shared Launch,
            // so it does not depend on this loop's locals. If no thread can be started, the same
            // start runs on this thread.
            auto start = [worker = job->worker.get(), launch = job->launch, words, input = m_inputFile] {
                std::string error;
                const bool started = worker->Start(words, input, error);
                os::Locked locked(launch->monitor);
                launch->started = started;
                launch->error = error;
                launch->returned = true;
            };
            if (!os::StartThread(start)) start();
        }
    }

    // Whether the job's worker runs (its start has returned); a worker that
    // could not be started is done.
    bool Launched(Job& job) {
        // A null launch means the result was already taken on an earlier call.
        if (job.launch == nullptr) return true;
        bool started = false;
        std::string error;
        {
            os::Locked locked(job.launch->monitor);
            if (!job.launch->returned) return false;
            started = job.launch->started;
            error = job.launch->error;
        }
        // The launch is dropped once it has returned, so later calls return at once. A worker that
        // could not be started is marked done with status 1 here, which keeps RunAll from waiting
        // on it.
        job.launch.reset();
        if (!started) {
            job.done = true;
            job.status = 1;
            job.err = "vnxcam: device " + std::to_string(job.device) + ": the worker cannot be started: " + error + "\n";
            job.row = BenchRow{};
        } else if (m_stopped) {
            // An interruption that came while this worker was still starting is passed on now,
            // because RunAll skipped it then.
            job.worker->Stop(m_io.interruptStatus());
        }
        return started;
    }

    void RunAll() {
        StartNext();
        while (Running() > 0) {
            if (m_io.interrupted() && !m_stopped) {
                // Once: each worker ends its block, protects and says what its module holds.
                m_stopped = true;
                // A worker still starting gets it once it runs.
                for (auto& job : m_jobs)
                    if (job->started && !job->done && job->launch == nullptr) job->worker->Stop(m_io.interruptStatus());
            }
            // Launched is asked both before the wait and after it: before, so only running workers
            // are waited on; after, so a launch that returned during the wait is collected in the
            // same pass.
            std::vector<os::Worker*> workers;
            for (auto& job : m_jobs)
                if (job->started && !job->done && Launched(*job)) workers.push_back(job->worker.get());
            os::WaitForWorkers(workers, kWorkerPollEvery);
            for (auto& job : m_jobs)
                if (job->started && !job->done && Launched(*job)) Collect(*job);
            // Starting stops after an interruption; the loop then runs only until the workers
            // already started have ended.
            if (!m_stopped) StartNext();
            Draw(false);
        }
        Draw(true);
    }

    // Standard error can arrive in pieces that split a line, so pending holds the unfinished tail
    // until a newline completes it.
    void Collect(Job& job) {
        std::string err;
        job.worker->Read(job.out, err);
        job.pending += err;
        for (std::size_t end; (end = job.pending.find('\n')) != std::string::npos;) {
            std::string line = job.pending.substr(0, end);
            job.pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();  // Windows' standard error is text
            if (auto row = ReadRowRecord(line)) {
                job.row = row;
            } else if (auto progress = ReadProgressRecord(line)) {
                job.live = *progress;
            } else {
                job.err += line + "\n";
            }
        }
        int status = 0;
        std::string endedBy;
        // Once the worker has ended, any last line without a newline becomes a message.
        if (!job.worker->Ended(status, endedBy)) return;
        job.done = true;
        job.err += job.pending;
        job.pending.clear();
        job.status = status < 0 ? 1 : status;
        // Measured from when StartNext launched the job, so the time includes the worker's
        // start-up.
        const double seconds = std::chrono::duration<double>(Clock::now() - job.start).count();
        // A worker that exits without a row record fails even with exit 0; it gets the message
        // "the worker ended without a result (exit 0)" and status 1.
        if (!job.row) {
            job.row = BenchRow{};
            job.err += "vnxcam: device " + std::to_string(job.device) + ": the worker ended " +
                       (endedBy.empty() ? "without a result (exit " + std::to_string(status) + ")" : "by " + endedBy) +
                       "\n";
            if (job.status == 0) job.status = 1;
        }
        job.row->device = job.device;
        job.row->seconds = seconds;
        if (job.othersRan && job.row->error == "the camera library did not initialize")
            job.err += "vnxcam: device " + std::to_string(job.device) + ": " + kOnlyOneProgram + "\n";
    }

    std::string LiveLine(const Job& job) const {
        // Before the job ends, its state is "waiting", "started" or its latest progress line; once
        // done it becomes the result and the time, such as "ok  3.2 s".
        std::string state = !job.started ? "waiting" : job.live.empty() ? "started" : job.live;
        if (job.done && job.row) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f s", job.row->seconds.value_or(0));
            state = job.row->result + "  " + seconds;
        }
        return "device " + std::to_string(job.device) + ": " + state;
    }

    // The live lines, one per device, rewritten in place.
    void Draw(bool last) {
        if (!m_live) return;
        const Clock::time_point now = Clock::now();
        if (!last && m_drawnLines != 0 && now - m_drawn < kLiveRedrawEvery) return;
        m_drawn = now;
        std::string text;
        // With three devices, each redraw after the first starts with ESC[3A to move the cursor up
        // three lines. Each line then starts with a carriage return and ends with ESC[K, which
        // clears what is left of the longer line drawn before it.
        if (m_drawnLines != 0) text += "\x1b[" + std::to_string(m_drawnLines) + "A";
        for (const auto& job : m_jobs) text += "\r" + Printable(LiveLine(*job)) + "\x1b[K\n";
        m_drawnLines = m_jobs.size();
        m_io.err << text << std::flush;
    }

    // rows arrives holding the busy and gap rows that FindDevices made.
    int Finish(std::vector<BenchRow> rows) {
        int worst = 0;
        for (const auto& job : m_jobs) {
            if (!job->started) {
                BenchRow row;
                row.device = job->device;
                row.result = "stopped";
                rows.push_back(row);
                continue;
            }
            // The heading goes with the device's output, or with its messages
            // when it printed nothing else.
            const std::string heading = "== device " + std::to_string(job->device);
            if (!m_options.json && !job->out.empty()) m_io.out << heading << "\r\n";
            if (!m_options.json && job->out.empty() && !job->err.empty()) m_io.err << heading << '\n';
            m_io.out << job->out << std::flush;
            m_io.err << job->err << std::flush;
            rows.push_back(*job->row);
            worst = std::max(worst, job->status);
        }
        // A row that reports a failure makes the status at least 1, even when every worker exited
        // 0.
        for (const BenchRow& row : rows)
            if (row.Failed() && worst == 0) worst = 1;
        // The comparator is false for every pair unless --devices all was given, so an explicit
        // list keeps its order. With all, the rows from discovery and from the workers merge in
        // ascending device order.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const BenchRow& a, const BenchRow& b) { return m_options.devices->all && a.device < b.device; });
        if (!m_options.json) PrintBenchTable(rows, m_io.err);
        if (m_io.interrupted()) worst = std::max(worst, m_io.interruptStatus());
        return worst;
    }
};

}  // namespace

// For example, {"--jobs", "2", "read", "--devices=1,2", "--", "--jobs"} becomes {"read", "--",
// "--jobs"}: everything from "--" on is kept as given.
std::vector<std::string> WithoutBenchOptions(const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--") {
            words.insert(words.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
            break;
        }
        if (TakesValue(arguments[i])) {
            ++i;
            continue;
        }
        if (!IsValueForm(arguments[i])) words.push_back(arguments[i]);
    }
    return words;
}

int RunJobs(const Invocation& invocation, const std::vector<std::string>& arguments, const std::string& input,
            Io& io) {
    return Jobs(invocation, arguments, io).Run(input);
}

}  // namespace vnxcam
