// Start-up time and peak working set of two programs, alternated in one run:
// from process start until its window captioned "Vornex_Sample" is shown
// and the program waits for input.
//   startup_timer.exe PROGRAM.exe BASELINE.exe RUNS
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One run of one program: ms from just before CreateProcessW until the dialog was seen and the
// program idle, and the peak working set in bytes.
struct Sample {
    double milliseconds = 0;
    SIZE_T peakWorkingSet = 0;
};

// Carries the process id into the EnumWindows callback and whether a matching window was seen back
// out.
struct Search {
    DWORD process;
    bool found;
};

// Sets found for a visible top-level window of the process captioned exactly as expected; the
// 32-character buffer cuts longer titles, which then cannot match. Returning FALSE stops the
// enumeration once found.
BOOL CALLBACK FindShown(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t caption[32] = {};
    GetWindowTextW(window, caption, 32);
    if (process == search->process && IsWindowVisible(window) && std::wstring(caption) == L"Vornex_Sample")
        search->found = true;
    return !search->found;
}

// Times one start-up, then kills the program with TerminateProcess rather than through its dialog,
// since only start-up is measured here. Returns whether the dialog was seen; the time and memory
// are filled in either way.
bool Measure(const wchar_t* program, Sample& sample) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    Search search{process.dwProcessId, false};
    bool shown = false;
    // At most 3000 passes, each an input-idle wait of up to 2 ms and one enumeration of the
    // windows.
    for (int tries = 0; tries < 3000 && !shown; ++tries) {
        WaitForInputIdle(process.hProcess, 2);
        search.found = false;
        EnumWindows(FindShown, reinterpret_cast<LPARAM>(&search));
        // Shown needs the window and an immediate input-idle success (0) in the same pass.
        shown = search.found && WaitForInputIdle(process.hProcess, 0) == 0;
    }
    // The end time is taken before memory is read and the process killed, so neither counts in the
    // start-up.
    QueryPerformanceCounter(&end);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters);
    // Killed once measured, shown or not; the wait lets it end before the next program starts.
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    sample.milliseconds =
        1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    sample.peakWorkingSet = counters.PeakWorkingSetSize;
    return shown;
}

// The middle value for an odd count, the mean of the two middle ones for an even count: {5, 1, 3}
// gives 3, {4, 1, 3, 2} gives 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: startup_timer PROGRAM.exe BASELINE.exe RUNS\n");
        return 2;
    }
    const int runs = _wtoi(argv[3]);
    std::vector<double> times[2], peaks[2];
    for (int run = 0; run < runs; ++run) {
        // Program and baseline run back to back in each run, so a change in the machine's load
        // falls on both.
        for (int which = 0; which < 2; ++which) {
            Sample sample;
            // One failed start ends the whole run with status 1 and no report.
            if (!Measure(argv[1 + which], sample)) {
                std::fprintf(stderr, "%ls did not show its dialog\n", argv[1 + which]);
                return 1;
            }
            times[which].push_back(sample.milliseconds);
            // Peak working set in KiB, from bytes.
            peaks[which].push_back(static_cast<double>(sample.peakWorkingSet) / 1024.0);
        }
    }
    const double program = Median(times[0]), baseline = Median(times[1]);
    const double programPeak = Median(peaks[0]), baselinePeak = Median(peaks[1]);
    std::printf(
        "start-up, median of %d alternated runs: program %.1f ms, baseline %.1f ms, ratio %.3f (goal <= 1.10)\n", runs,
        program, baseline, program / baseline);
    std::printf("peak working set, median: program %.0f KiB, baseline %.0f KiB, difference %.0f KiB (goal <= 1024)\n",
                programPeak, baselinePeak, programPeak - baselinePeak);
    return 0;
}
