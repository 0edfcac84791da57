// Start-up time, peak working set and time to end of two programs,
// alternated in one run. Start-up runs from process start until its window
// captioned "Vornex_Sample" is shown and the program waits for input; then
// OK or Cancel (by turns) is sent from here, as another program would, and
// the end is timed from the send to the window gone and to the process gone.
//   dialog_timer.exe PROGRAM.exe BASELINE.exe RUNS
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The bound, in milliseconds, on the sent command's reply, on the poll for the process to end
// after the send, and on the last wait before its handles are closed.
constexpr DWORD kTimeoutMs = 10000;

// One run of one program: start-up in ms, peak working set in bytes, and the ms from the send
// until the window and until the process had gone; windowGone is -1 until the window is seen gone.
struct Sample {
    double milliseconds = 0;
    SIZE_T peakWorkingSet = 0;
    double windowGone = 0;
    double processGone = 0;
};

// Carries the process id into the EnumWindows callback and the matching window back out; the
// caller resets found to null before each enumeration.
struct Search {
    DWORD process;
    HWND found;
};

// Picks a visible top-level window of the process whose caption is exactly the expected one. The
// caption is read into 32 wide characters, so a longer title is cut short and cannot match.
// Returning FALSE once a window is found ends the enumeration.
BOOL CALLBACK FindShown(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t caption[32] = {};
    GetWindowTextW(window, caption, 32);
    if (process == search->process && IsWindowVisible(window) && std::wstring(caption) == L"Vornex_Sample")
        search->found = window;
    return search->found == nullptr;
}

// Counter ticks turned into ms: a difference of 30,000 ticks at a frequency of 10,000,000 a second
// gives 3.0 ms.
double MillisecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Sends the command and polls every millisecond until the process has gone.
bool MeasureEnd(const PROCESS_INFORMATION& process, HWND dialog, int command, Sample& sample) {
    // The clock starts before the send, so the dialog's own handling of the command counts in both
    // end times.
    LARGE_INTEGER sent;
    QueryPerformanceCounter(&sent);
    DWORD_PTR result = 0;
    // A WM_COMMAND with BN_CLICKED, as a click on the OK or Cancel button would send it; the call
    // waits for the dialog procedure to return, or for kTimeoutMs.
    SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0, SMTO_NORMAL, kTimeoutMs, &result);
    sample.windowGone = -1;
    for (;;) {
        // The 1 ms wait on the process handle is the poll period; now is read after it, so the
        // window and process times of one pass share one reading.
        const bool ended = WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0;
        const double now = MillisecondsSince(sent);
        // The window check runs before the process test, so a window destroyed with its process is
        // still recorded in the pass that sees the process gone.
        if (sample.windowGone < 0 && !IsWindow(dialog)) sample.windowGone = now;
        if (ended) {
            sample.processGone = now;
            // The end counts as measured only if the window was seen gone.
            return sample.windowGone >= 0;
        }
        // After kTimeoutMs from the send the caller treats the end as failed and kills the
        // process.
        if (now > kTimeoutMs) return false;
    }
}

// Starts the program, polls until its dialog is shown and it waits for input, records the start-up
// time and peak working set, then ends it with the command. Returns false when the dialog never
// showed or the end was not measured; the process is then killed, and its handles are closed
// either way.
bool Measure(const wchar_t* program, int command, Sample& sample) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The quoted path becomes the program's argv[0], so a path with spaces stays one argument.
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
    LARGE_INTEGER start;
    // Read before CreateProcessW, so the creation of the process counts in the start-up.
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    Search search{process.dwProcessId, nullptr};
    bool shown = false;
    // At most 3000 passes, each an input-idle wait of up to 2 ms and one enumeration of the
    // windows.
    for (int tries = 0; tries < 3000 && !shown; ++tries) {
        WaitForInputIdle(process.hProcess, 2);
        search.found = nullptr;
        EnumWindows(FindShown, reinterpret_cast<LPARAM>(&search));
        // Shown needs the window and an immediate input-idle success (WaitForInputIdle returns 0)
        // in the same pass.
        shown = search.found != nullptr && WaitForInputIdle(process.hProcess, 0) == 0;
    }
    // Taken even when the dialog never showed; the caller then stops without using it.
    sample.milliseconds = MillisecondsSince(start);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    // Read while the dialog is still up, before the end is measured.
    K32GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters);
    sample.peakWorkingSet = counters.PeakWorkingSetSize;
    const bool ended = shown && MeasureEnd(process, search.found, command, sample);
    // A program that did not show its dialog or did not end in time is killed, so no run leaves a
    // process behind.
    if (!ended) TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, kTimeoutMs);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return ended;
}

// Median of a sorted copy: the middle value for an odd count, the mean of the two middle ones for
// an even count, so {3, 1, 2, 4} gives 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dialog_timer PROGRAM.exe BASELINE.exe RUNS\n");
        return 2;
    }
    const int runs = _wtoi(argv[3]);
    std::vector<double> times[2], peaks[2], windowEnds[2], processEnds[2];
    for (int run = 0; run < runs; ++run) {
        // Odd runs send OK and even runs Cancel, and both programs get the same button within a
        // run.
        const int command = run % 2 ? IDOK : IDCANCEL;
        // which is 0 for the program under test and 1 for the baseline, so argv[1 + which] picks
        // each in turn, back to back.
        for (int which = 0; which < 2; ++which) {
            Sample sample;
            // One failed measurement ends the whole run with status 1 and no report.
            if (!Measure(argv[1 + which], command, sample)) {
                std::fprintf(stderr, "%ls did not show its dialog or did not end\n", argv[1 + which]);
                return 1;
            }
            times[which].push_back(sample.milliseconds);
            // Peak working set in KiB, from bytes.
            peaks[which].push_back(static_cast<double>(sample.peakWorkingSet) / 1024.0);
            windowEnds[which].push_back(sample.windowGone);
            processEnds[which].push_back(sample.processGone);
        }
    }
    const double program = Median(times[0]), baseline = Median(times[1]);
    const double programPeak = Median(peaks[0]), baselinePeak = Median(peaks[1]);
    // The goals are printed beside the figures; the exit status does not depend on them.
    std::printf(
        "start-up, median of %d alternated runs: program %.1f ms, baseline %.1f ms, ratio %.3f (goal <= 1.10)\n", runs,
        program, baseline, program / baseline);
    std::printf("peak working set, median: program %.0f KiB, baseline %.0f KiB, difference %.0f KiB (goal <= 1024)\n",
                programPeak, baselinePeak, programPeak - baselinePeak);
    std::printf(
        "end after a sent OK or Cancel, median from the send: window gone, program %.1f ms, baseline %.1f ms; "
        "process gone, program %.1f ms (worst %.1f), baseline %.1f ms (goal <= 100)\n",
        Median(windowEnds[0]), Median(windowEnds[1]), Median(processEnds[0]),
        *std::max_element(processEnds[0].begin(), processEnds[0].end()), Median(processEnds[1]));
    return 0;
}
