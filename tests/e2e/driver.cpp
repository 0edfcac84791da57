// The end-to-end driver: starts the program under Wine, then plays one
// scenario script against its window from outside, as a user would: it sets
// field texts, clicks buttons, presses keys, reads and answers message
// boxes, reads the Context box, and follows the simulator's trace.
//   driver.exe PROGRAM.exe SCENARIO.txt
// Each script line is a command and its arguments; # starts a comment.
// Controls are named as in main_dialog_controls.h: a button by its caption
// ("click ReadASIC"), a field by its role ("set Reg Addr 20"). Every wait has
// a timeout; the driver waits for events, never for a fixed time.
#include <windows.h>
#include <psapi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/main_dialog_controls.h"

namespace {

constexpr DWORD kTimeoutMs = 15000;
constexpr DWORD kStartTimeoutMs = 60000;

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

// A path of a script with the %NAME% variables of the environment filled
// in: %VNX_E2E_TEMP% is the folder of this run, so that runs side by side
// never share a file.
std::wstring Expanded(const std::string& text) {
    const std::wstring wide = Wide(text);
    const DWORD length = ExpandEnvironmentStringsW(wide.c_str(), nullptr, 0);
    std::wstring expanded(length, L'\0');
    ExpandEnvironmentStringsW(wide.c_str(), expanded.data(), length);
    expanded.resize(length > 0 ? length - 1 : 0);
    return expanded;
}

// \r, \n, \t and \\ in script texts.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'r' ? '\r' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return out;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

struct Failure {
    std::string what;
};

[[noreturn]] void Fail(const std::string& what) { throw Failure{what}; }

void Expect(bool condition, const std::string& what) {
    if (!condition) Fail(what);
}

// Text of a window in another process: WM_GETTEXT, not GetWindowText.
// Nothing when the window has gone or did not answer.
std::optional<std::string> TextIfAnswered(HWND window, DWORD timeout, UINT flags) {
    DWORD_PTR length = 0;
    DWORD_PTR got = 0;
    std::wstring text;
    const bool answered = SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, flags, timeout, &length) != 0 &&
                          (text.resize(length + 1),
                           SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                                               flags, timeout, &got) != 0);
    if (!answered) return std::nullopt;
    text.resize(got);
    return Narrow(text);
}

// The same, but a window that does not answer fails the step, so that a hung
// control never reads as empty. Nothing when the window has gone.
std::optional<std::string> TryTextOf(HWND window, DWORD timeout = kTimeoutMs) {
    std::optional<std::string> text = TextIfAnswered(window, timeout, SMTO_ABORTIFHUNG);
    Expect(text.has_value() || !IsWindow(window), "a window does not answer WM_GETTEXT");
    return text;
}

std::string TextOf(HWND window) {
    const std::optional<std::string> text = TryTextOf(window);
    Expect(text.has_value(), "the window has gone");
    return *text;
}

std::string ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return Narrow(name);
}

// The id of the control of that name.
int ControlNamed(const std::string& name) {
    const main_dialog::ControlRow* row = main_dialog::Named(name);
    Expect(row != nullptr, "no control named \"" + name + "\"");
    return row->id;
}

// "NAME TEXT" arguments: the control whose name starts them (the longest
// name that does, as role names hold blanks), then the rest, unescaped.
std::pair<int, std::string> NamedControlAndText(const std::string& rest) {
    std::string_view found;
    for (const main_dialog::ControlRow& row : main_dialog::kControls) {
        const std::string_view name = row.name;
        const bool starts = !name.empty() && rest.compare(0, name.size(), name) == 0 &&
                            (rest.size() == name.size() || rest[name.size()] == ' ');
        if (starts && name.size() > found.size()) found = name;
    }
    Expect(!found.empty(), "no control named at the start of \"" + rest + "\"");
    const std::string text = rest.size() > found.size() ? rest.substr(found.size() + 1) : "";
    return {ControlNamed(std::string(found)), Unescape(text)};
}

// Polls a condition on Windows' own message timing until it holds.
template <typename Condition>
bool WaitFor(Condition condition, DWORD timeout = kTimeoutMs) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeout) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

struct TopWindows {
    DWORD process;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectTop(HWND window, LPARAM data) {
    auto* top = reinterpret_cast<TopWindows*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == top->process && IsWindowVisible(window)) top->windows.push_back(window);
    return TRUE;
}

class Driver {
public:
    Driver(std::wstring program) : m_program(std::move(program)) {}
    ~Driver() { EndRun(); }

    void Run(const std::string& command, std::istringstream& args, const std::string& rest);
    // Ends the last run and checks its record.
    void Finish() {
        EndRun();
        CheckRecord();
    }

private:
    std::wstring m_program;
    PROCESS_INFORMATION m_process{};
    HWND m_dialog = nullptr;
    std::FILE* m_trace = nullptr;
    std::wstring m_tracePath;
    // With VNX_E2E_RECORD=1 the program runs with the recorder in front of
    // the simulator, and the recorder's record is checked against the trace.
    std::wstring m_recordPath;
    LARGE_INTEGER m_sent{};

    void Start(const std::string& arguments);
    void CheckRecord();
    // Ends the program of the last start, if it still runs.
    void EndRun() {
        if (m_process.hProcess != nullptr) {
            if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_process.hProcess, 1);
            WaitForSingleObject(m_process.hProcess, kTimeoutMs);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
            m_process = {};
        }
        if (m_trace != nullptr) std::fclose(m_trace);
        m_trace = nullptr;
        m_dialog = nullptr;
        m_sent = {};
    }
    HWND Control(int id) const {
        HWND control = GetDlgItem(m_dialog, id);
        Expect(control != nullptr, "no control " + std::to_string(id));
        return control;
    }
    // Returns once the dialog's thread has taken every message posted before:
    // a sent message is handled only when that thread pumps again, in its own
    // loop or in a message box's.
    // A dialog that has ended has nothing left to take.
    void Sync() const {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(m_dialog, WM_NULL, 0, 0, SMTO_NORMAL, kTimeoutMs, &result) != 0) return;
        Expect(!IsWindow(m_dialog), "the program does not answer");
    }
    std::vector<HWND> Popups() const {
        TopWindows top{m_process.dwProcessId, {}};
        EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&top));
        std::vector<HWND> popups;
        for (HWND window : top.windows)
            if (window != m_dialog) popups.push_back(window);
        return popups;
    }
    HWND WaitForPopup(const std::string& caption) const {
        HWND found = nullptr;
        WaitFor([&] {
            for (HWND popup : Popups())
                if (TryTextOf(popup) == caption) found = popup;
            return found != nullptr;
        });
        Expect(found != nullptr, "no window captioned \"" + caption + "\"");
        return found;
    }
    std::string PopupText(HWND popup) const {
        std::string text;
        for (HWND child = GetWindow(popup, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
            if (ClassOf(child) == "Static" && !TextOf(child).empty()) text = TextOf(child);
        return text;
    }
    // Every box of the last click answered. A message box disables the
    // dialog before it shows, and a sent message can be answered in between,
    // so the click is over only once no box is up and the dialog takes input
    // again; else a box that showed late could stay open into the reading
    // of the working set, which would then count its window.
    void AnswerPopups() const {
        for (;;) {
            const std::vector<HWND> popups = Popups();
            if (!popups.empty()) {
                CloseAndWait(popups[0], IDOK);
                continue;
            }
            if (IsWindowEnabled(m_dialog)) return;
            Expect(WaitFor([&] { return !Popups().empty() || IsWindowEnabled(m_dialog); }),
                   "the dialog stayed disabled with no box up");
        }
    }
    void CloseAndWait(HWND popup, int command) const {
        PostMessageW(popup, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
        Expect(WaitFor([&] { return !IsWindow(popup); }), "the window did not close");
        Sync();
    }
    // The About box has gone and the dialog takes input again.
    void ExpectAboutClosed(HWND about) const {
        Expect(WaitFor([&] { return !IsWindow(about); }), "the About box stayed open");
        Sync();
        Expect(IsWindowEnabled(m_dialog), "the dialog stayed disabled");
    }
    double SinceSend() const;
    void ExpectGoneWithin(double boundMs) const;
    void CheckControls() const;
    void CheckCentred(HWND window, HWND over) const;
    void PressKey(HWND target, const std::string& key);
    std::string NextTraceLine();
    void NoteInTrace(const std::string& note) const;
    void Soak(unsigned clicks, unsigned boundKiB);
    SIZE_T WorkingSet() const {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        Expect(K32GetProcessMemoryInfo(m_process.hProcess, &counters, sizeof counters) != 0, "no memory counters");
        return counters.WorkingSetSize;
    }
    // A 32-bit console, which here runs under qemu's emulation.
    bool EmulatedProgram() const {
        BOOL wow64 = FALSE;
        return IsWow64Process(m_process.hProcess, &wow64) != 0 && wow64 != FALSE;
    }
    // The working set once the program is idle: the least of readings over
    // a second. Between two clicks it swings by some hundred KiB, and in
    // runs beside many others a reading after the last click has been
    // 2 MiB above the rest; memory that a leak holds stays in every reading.
    SIZE_T SettledWorkingSet() const {
        Sync();
        SIZE_T least = WorkingSet();
        for (int reading = 1; reading < 5; ++reading) {
            WaitFor([] { return false; }, 250);
            const SIZE_T now = WorkingSet();
            if (now < least) least = now;
        }
        return least;
    }
};

void Driver::Soak(unsigned clicks, unsigned boundKiB) {
    static const std::vector<int> kButtons = main_dialog::IdsOf("Button");
    static const std::vector<int> kFields = main_dialog::IdsOf("Edit");
    static const char* const kTexts[] = {
        "",         "0",        "1a", "A0", "1", "8192", "-1", "F0012", "300A", "1FA0", "0010:   01, 02, \r\n",
        "20 1 2 3", "\xC3\xA9", "zz"};
    std::uint32_t random = 12345;
    const auto next = [&](std::uint32_t n) {
        random = random * 1103515245u + 12345u;
        return (random >> 8) % n;
    };
    const std::wstring longText(9000, L'7');
    const unsigned middle = 100 + (clicks - 100) / 2;
    SIZE_T start = 0, halfway = 0;
    for (unsigned click = 1; click <= clicks; ++click) {
        if (click == 100) start = SettledWorkingSet();
        if (click == middle) halfway = SettledWorkingSet();
        const int field = kFields[next(std::size(kFields))];
        const std::wstring text = next(20) == 0 ? longText : Wide(Unescape(kTexts[next(std::size(kTexts))]));
        SendMessageW(Control(field), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        const int button = kButtons[next(std::size(kButtons))];
        SendNotifyMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                           reinterpret_cast<LPARAM>(Control(button)));
        Sync();
        AnswerPopups();
    }
    const SIZE_T end = SettledWorkingSet();
    const auto kib = [](SIZE_T from, SIZE_T to) { return (static_cast<long long>(to) - static_cast<long long>(from)) / 1024; };
    const long long growthKiB = kib(start, end);
    std::printf(
        "soak: %u clicks; working set %llu KiB at click 100, %llu KiB at the end, growth %lld KiB (bound %u KiB; "
        "%lld KiB by click %u, %lld KiB after)\n",
        clicks, static_cast<unsigned long long>(start / 1024), static_cast<unsigned long long>(end / 1024), growthKiB,
        boundKiB, kib(start, halfway), middle, kib(halfway, end));
    Expect(start > 0, "the working set reads 0");
    if (!EmulatedProgram()) {
        Expect(growthKiB <= static_cast<long long>(boundKiB),
               "the working set grew by " + std::to_string(growthKiB) + " KiB");
        return;
    }
    // A 32-bit program here runs under qemu's emulation, and its working set
    // is the emulator's, which also holds the code it has translated. In
    // full test runs beside the other presets it has grown by 1.8 to 2.1 MiB
    // at some point, in a soak of 200 clicks as in one of 1000: not with the
    // clicks. A leak grows in both halves of the soak; such a step in one.
    const long long halfBound = boundKiB / 2;
    Expect(kib(start, halfway) <= halfBound || kib(halfway, end) <= halfBound,
           "the working set grew by " + std::to_string(kib(start, halfway)) + " KiB and then " +
               std::to_string(kib(halfway, end)) + " KiB");
}

// Milliseconds since the last send.
double Driver::SinceSend() const {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart - m_sent.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Polls every millisecond for the dialog's window and the process to go,
// for as long as any wait, so that a late end shows its real time.
void Driver::ExpectGoneWithin(double boundMs) const {
    Expect(m_sent.QuadPart != 0, "nothing was sent");
    double window = -1;
    double process = -1;
    while (process < 0) {
        const bool ended = WaitForSingleObject(m_process.hProcess, 1) == WAIT_OBJECT_0;
        const double now = SinceSend();
        if (window < 0 && !IsWindow(m_dialog)) window = now;
        if (ended) process = now;
        if (now > kTimeoutMs) break;
    }
    const auto shown = [](double ms) {
        return ms < 0 ? std::string("never") : std::to_string(static_cast<long>(std::lround(ms))) + " ms";
    };
    std::printf("after the send: window gone at %s, program at %s (bound %.0f ms)\n", shown(window).c_str(),
                shown(process).c_str(), boundMs);
    Expect(window >= 0 && window <= boundMs, "the window stayed past the bound");
    Expect(process >= 0 && process <= boundMs, "the program ran past the bound");
}

// The lines of a file, none when there is none.
std::vector<std::string> LinesOf(const std::wstring& path) {
    std::vector<std::string> lines;
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) return lines;
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    std::fclose(file);
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The recorder's record holds its own first line, a # line naming the
// library, and then exactly the call lines of the simulator's trace (the
// trace's # lines are the simulator's notes, which the recorder cannot see).
void Driver::CheckRecord() {
    if (m_recordPath.empty()) return;
    std::vector<std::string> record = LinesOf(m_recordPath);
    std::vector<std::string> calls;
    for (const std::string& line : LinesOf(m_tracePath))
        if (line.empty() || line[0] != '#') calls.push_back(line);
    if (!record.empty()) {
        Expect(record[0].rfind("# VnxCamLib recorder: the calls to ", 0) == 0, "record line 1: \"" + record[0] + "\"");
        record.erase(record.begin());
    }
    for (std::size_t i = 0; i < record.size() || i < calls.size(); ++i) {
        const std::string recorded = i < record.size() ? record[i] : "<none>";
        const std::string traced = i < calls.size() ? calls[i] : "<none>";
        Expect(recorded == traced, "record line " + std::to_string(i + 2) + " \"" + recorded + "\", the trace's call " +
                                       std::to_string(i + 1) + " \"" + traced + "\"");
    }
    std::printf("record: %zu call lines, as in the trace\n", record.size());
    m_recordPath.clear();
}

void Driver::Start(const std::string& arguments) {
    EndRun();
    CheckRecord();
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    m_tracePath = std::wstring(temp) + L"vnxsim-trace-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(m_tracePath.c_str());
    SetEnvironmentVariableW(L"VNXSIM_TRACE", m_tracePath.c_str());
    wchar_t recording[4] = {};
    if (GetEnvironmentVariableW(L"VNX_E2E_RECORD", recording, std::size(recording)) > 0 &&
        std::wcscmp(recording, L"1") == 0) {
        m_recordPath = std::wstring(temp) + L"vnxrec-record-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        DeleteFileW(m_recordPath.c_str());
        SetEnvironmentVariableW(L"VNXREC_TRACE", m_recordPath.c_str());
    }
    std::wstring commandLine = L"\"" + m_program + L"\"" + (arguments.empty() ? L"" : L" " + Wide(arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    Expect(CreateProcessW(m_program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &m_process) != 0,
           "cannot start the program");
    // The dialog of this program, not one another run may have left. A
    // window whose thread has not yet begun to take messages is not the
    // dialog yet: on a busy machine, a 32-bit program under emulation may
    // need many seconds before it does.
    WaitFor(
        [&] {
            TopWindows top{m_process.dwProcessId, {}};
            EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&top));
            for (HWND window : top.windows)
                if (TextIfAnswered(window, 500, SMTO_NORMAL) == "Vornex_Sample") m_dialog = window;
            return m_dialog != nullptr;
        },
        kStartTimeoutMs);
    Expect(m_dialog != nullptr, "the dialog did not appear");
    Sync();
}

void Driver::CheckControls() const {
    RECT client{};
    GetClientRect(m_dialog, &client);
    const double unitX = client.right / 278.0;
    const double unitY = client.bottom / 286.0;
    std::size_t index = 0;
    for (HWND child = GetWindow(m_dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT), ++index) {
        Expect(index < std::size(main_dialog::kControls), "more than 32 controls");
        const main_dialog::ControlRow& row = main_dialog::kControls[index];
        const std::string where = "control " + std::to_string(index + 1) + " (" + row.caption + ")";
        Expect(ClassOf(child) == row.className, where + ": class " + ClassOf(child));
        Expect(GetDlgCtrlID(child) == row.id || (row.id == -1 && GetDlgCtrlID(child) == 0xFFFF),
               where + ": id " + std::to_string(GetDlgCtrlID(child)));
        Expect(TextOf(child) == row.caption, where + ": text \"" + TextOf(child) + "\"");
        DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(child, GWL_EXSTYLE));
        if (std::string(row.className) == "Edit" && (exStyle & WS_EX_CLIENTEDGE)) style |= WS_BORDER;
        if (std::string(row.className) == "Button") style &= ~static_cast<DWORD>(BS_DEFPUSHBUTTON);
        char styles[80];
        std::snprintf(styles, sizeof styles, "style 0x%08lX, expected 0x%08lX", style, static_cast<DWORD>(row.style));
        Expect(style == row.style, where + ": " + styles);
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&rect), 2);
        const auto matches = [](double pixels, int units, double unit) {
            return std::abs(pixels - units * unit) <= unit + 1;
        };
        Expect(matches(rect.left, row.x, unitX) && matches(rect.top, row.y, unitY) &&
                   matches(rect.right - rect.left, row.cx, unitX) && matches(rect.bottom - rect.top, row.cy, unitY),
               where + ": position");
    }
    Expect(index == std::size(main_dialog::kControls), "only " + std::to_string(index) + " controls");
}

void Driver::CheckCentred(HWND window, HWND over) const {
    RECT area{};
    if (over != nullptr) {
        GetWindowRect(over, &area);
    } else {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    RECT rect{};
    GetWindowRect(window, &rect);
    const int dx = (rect.left + rect.right) - (area.left + area.right);
    const int dy = (rect.top + rect.bottom) - (area.top + area.bottom);
    Expect(std::abs(dx) <= 2 && std::abs(dy) <= 2,
           "not centred: off by " + std::to_string(dx / 2) + ", " + std::to_string(dy / 2));
}

// A real key press through the input system, into the foreground window.
void Driver::PressKey(HWND target, const std::string& key) {
    SetForegroundWindow(target);
    std::vector<WORD> keys;
    if (key == "escape") keys = {VK_ESCAPE};
    else if (key == "enter") keys = {VK_RETURN};
    else if (key == "ctrl-enter") keys = {VK_CONTROL, VK_RETURN};
    else if (key == "tab") keys = {VK_TAB};
    else if (key == "f1") keys = {VK_F1};
    else if (key == "alt-f4") keys = {VK_MENU, VK_F4};
    else Fail("unknown key " + key);
    std::vector<INPUT> inputs;
    for (WORD vk : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        inputs.push_back(input);
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *it;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    Expect(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size(),
           "SendInput failed");
}

// The next call line of the trace, past the simulator's notes (# lines).
std::string Driver::NextTraceLine() {
    if (m_trace == nullptr) m_trace = _wfopen(m_tracePath.c_str(), L"rb");
    Expect(m_trace != nullptr, "no trace file");
    std::string line;
    do {
        line.clear();
        for (int c; (c = std::fgetc(m_trace)) != EOF && c != '\n';) line += static_cast<char>(c);
    } while (!line.empty() && line[0] == '#');
    return line;
}

// A note line at the end of the trace, as the simulator writes them.
void Driver::NoteInTrace(const std::string& note) const {
    std::FILE* trace = _wfopen(m_tracePath.c_str(), L"ab");
    Expect(trace != nullptr, "cannot open the trace");
    std::fprintf(trace, "# %s\n", note.c_str());
    std::fclose(trace);
}

// The driver's own guard against a hung program: a window of its own whose
// thread stops answering WM_GETTEXT. Reading it must fail the step.
struct HungWindow {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND window = nullptr;
};

LRESULT CALLBACK HungWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETTEXT) {
        auto* hung = reinterpret_cast<HungWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        WaitForSingleObject(hung->release, INFINITE);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI RunHungWindow(void* data) {
    auto* hung = static_cast<HungWindow*>(data);
    WNDCLASSW windowClass{};
    windowClass.lpszClassName = L"VnxDriverHungWindow";
    windowClass.lpfnWndProc = HungWindowProc;
    RegisterClassW(&windowClass);
    hung->window =
        CreateWindowW(windowClass.lpszClassName, L"hung", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(hung->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(hung));
    SetEvent(hung->created);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    DestroyWindow(hung->window);
    return 0;
}

void CheckHungReadFails() {
    HungWindow hung;
    HANDLE thread = CreateThread(nullptr, 0, RunHungWindow, &hung, 0, nullptr);
    Expect(thread != nullptr && WaitForSingleObject(hung.created, kTimeoutMs) == WAIT_OBJECT_0, "no window of its own");
    std::string outcome = "read \"";
    try {
        outcome += TryTextOf(hung.window, 500).value_or("<gone>") + "\"";
    } catch (const Failure& failure) {
        outcome = failure.what;
    }
    SetEvent(hung.release);
    PostMessageW(hung.window, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, kTimeoutMs);
    CloseHandle(thread);
    CloseHandle(hung.release);
    CloseHandle(hung.created);
    Expect(outcome == "a window does not answer WM_GETTEXT", "a hung window: " + outcome);
}

void Driver::Run(const std::string& command, std::istringstream& args, const std::string& rest) {
    if (command == "env") {
        const std::size_t equals = rest.find('=');
        SetEnvironmentVariableW(Wide(rest.substr(0, equals)).c_str(), Expanded(rest.substr(equals + 1)).c_str());
    } else if (command == "delete") {
        DeleteFileW(Expanded(rest).c_str());
    } else if (command == "start") {
        Start(rest);
    } else if (command == "controls") {
        CheckControls();
    } else if (command == "centred") {
        CheckCentred(m_dialog, nullptr);
    } else if (command == "focus") {
        const int id = ControlNamed(rest);
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(m_process.dwThreadId, &info);
        Expect(info.hwndFocus != nullptr && GetDlgCtrlID(info.hwndFocus) == id,
               "the focus is on " + std::to_string(info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0));
    } else if (command == "put-focus") {
        const int id = ControlNamed(rest);
        SendMessageW(m_dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(id)), TRUE);
        Sync();
    } else if (command == "set") {
        const auto [id, text] = NamedControlAndText(rest);
        const std::wstring wide = Wide(text);
        SendMessageW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    } else if (command == "click") {
        const int id = ControlNamed(rest);
        // Sent, not posted: the dialog's thread takes sent messages first and
        // in order, so the Sync after it returns once the click is handled or
        // the handler's message box is up.
        SendNotifyMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id)));
        Sync();
    } else if (command == "key") {
        PressKey(m_dialog, rest);
        Sync();
    } else if (command == "syscommand") {
        const auto id = std::stoul(rest, nullptr, 0);
        SendNotifyMessageW(m_dialog, WM_SYSCOMMAND, static_cast<WPARAM>(id), 0);
        Sync();
    } else if (command == "box") {
        // box CAPTION|TEXT: the one message box there is; answered with OK.
        const std::size_t bar = rest.find('|');
        const std::string caption = Unescape(rest.substr(0, bar));
        const std::string text = Unescape(rest.substr(bar + 1));
        // A key's effect comes in its own time: wait for the box to be there.
        std::vector<HWND> popups;
        WaitFor([&] { return !(popups = Popups()).empty(); });
        Expect(popups.size() == 1, std::to_string(popups.size()) + " windows instead of the box \"" + caption + "\"");
        Expect(TextOf(popups[0]) == caption, "box captioned \"" + TextOf(popups[0]) + "\", not \"" + caption + "\"");
        Expect(PopupText(popups[0]) == text, "box says \"" + Escape(PopupText(popups[0])) + "\"");
        Expect(GetWindow(popups[0], GW_OWNER) == m_dialog, "the box is not owned by the dialog");
        CloseAndWait(popups[0], IDOK);
    } else if (command == "nobox") {
        Sync();
        const std::vector<HWND> popups = Popups();
        Expect(popups.empty(), "an unexpected window: \"" + (popups.empty() ? "" : TextOf(popups[0])) + "\"");
    } else if (command == "text") {
        const auto [id, text] = NamedControlAndText(rest);
        std::string shown;
        WaitFor([&] { return (shown = TextOf(Control(id))) == text; });
        Expect(shown == text, "control " + std::to_string(id) + " holds \"" + Escape(shown) + "\"");
    } else if (command == "trace") {
        const std::string line = NextTraceLine();
        Expect(line == rest, "trace line \"" + line + "\"");
    } else if (command == "note-trace") {
        NoteInTrace(rest);
    } else if (command == "hung-read-fails") {
        CheckHungReadFails();
    } else if (command == "notrace") {
        const std::string line = NextTraceLine();
        Expect(line.empty(), "unexpected trace line \"" + line + "\"");
    } else if (command == "about") {
        // about: the About box is open over the disabled dialog, whole.
        HWND about = WaitForPopup("關於 Vornex_Sample");
        CheckCentred(about, m_dialog);
        Expect(!IsWindowEnabled(m_dialog), "the dialog is enabled while the About box is open");
        std::vector<std::string> texts;
        for (HWND child = GetWindow(about, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
            texts.push_back(TextOf(child));
        Expect(texts.size() == 4 && texts[1] == "Vornex_Sample 1.0 版" && !texts[2].empty() && texts[3] == "確定",
               "the About box's texts");
    } else if (command == "about-key") {
        HWND about = WaitForPopup("關於 Vornex_Sample");
        PressKey(about, rest);
        ExpectAboutClosed(about);
    } else if (command == "about-close") {
        // The About box's close box: the system's Close command.
        HWND about = WaitForPopup("關於 Vornex_Sample");
        SendNotifyMessageW(about, WM_SYSCOMMAND, SC_CLOSE, 0);
        ExpectAboutClosed(about);
    } else if (command == "soak") {
        // soak CLICKS BOUND_KIB: random clicks on every button with random
        // field texts, every message box answered; the working set may grow
        // by at most BOUND_KIB from the 100th click to the last.
        // VNX_SOAK_CLICKS, where a build only repeats a combination that a
        // longer soak plays elsewhere, sets a shorter one.
        unsigned clicks = 0, boundKiB = 0;
        args >> clicks >> boundKiB;
        wchar_t shorter[16] = {};
        if (GetEnvironmentVariableW(L"VNX_SOAK_CLICKS", shorter, std::size(shorter)) > 0) clicks = std::stoul(shorter);
        Soak(clicks, boundKiB);
    } else if (command == "send") {
        // send OK|Cancel: the command sent, not posted, as another program
        // would; it returns once the dialog has handled it.
        Expect(rest == "OK" || rest == "Cancel", "send OK or Cancel, not " + rest);
        const int id = rest == "OK" ? IDOK : IDCANCEL;
        // Into a quiet loop, waiting for input with nothing posted that
        // would wake it anyway.
        Expect(WaitForInputIdle(m_process.hProcess, kTimeoutMs) == 0, "the program does not settle");
        DWORD_PTR result = 0;
        QueryPerformanceCounter(&m_sent);
        SendMessageTimeoutW(m_dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0, SMTO_NORMAL, kTimeoutMs, &result);
    } else if (command == "gone") {
        // gone MILLISECONDS: the dialog's window and then the program end,
        // each within the time from the last send.
        ExpectGoneWithin(std::stod(rest));
    } else if (command == "exits") {
        // exits [MILLISECONDS]: the program ends, within the time if given.
        const DWORD timeout = rest.empty() ? kTimeoutMs : static_cast<DWORD>(std::stoul(rest));
        Expect(WaitForSingleObject(m_process.hProcess, timeout) == WAIT_OBJECT_0, "the program did not end");
    } else if (command == "running") {
        Sync();
        Expect(WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT, "the program ended");
    } else {
        Fail("unknown command " + command);
    }
}

// The program sees only the simulator and recorder settings that the
// scenario and the driver set.
void ClearSimulatorVariables() {
    std::vector<std::wstring> names;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1)
        if (std::wcsncmp(entry, L"VNXSIM_", 7) == 0 || std::wcsncmp(entry, L"VNXREC_", 7) == 0)
            names.emplace_back(entry, std::wcscspn(entry, L"="));
    FreeEnvironmentStringsW(block);
    for (const std::wstring& name : names) SetEnvironmentVariableW(name.c_str(), nullptr);
}

// The simulated modules of one scenario, in a state folder of their own
// (VNXSIM_STATE), which lives as long as the scenario: the program started
// again finds what it left there, and no scenario sees another's or the
// user's modules.
struct OwnState {
    OwnState() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"vnxsim-state-" + std::to_wstring(GetCurrentProcessId());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        SetEnvironmentVariableW(L"VNXSIM_STATE", folder.c_str());
    }
    ~OwnState() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::wstring folder;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: driver PROGRAM.exe SCENARIO.txt\n");
        return 2;
    }
    std::ifstream script(argv[2]);
    if (!script) {
        std::fprintf(stderr, "cannot read %ls\n", argv[2]);
        return 2;
    }
    ClearSimulatorVariables();
    const OwnState state;
    Driver driver(argv[1]);
    std::string line;
    int number = 0;
    try {
        while (std::getline(script, line)) {
            ++number;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            std::istringstream args(line);
            std::string command;
            args >> command;
            const std::string rest = line.size() > command.size() ? line.substr(command.size() + 1) : "";
            driver.Run(command, args, rest);
        }
        line = "(the end)";
        driver.Finish();
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%ls:%d: %s\n  %s\n", argv[2], number, line.c_str(), failure.what.c_str());
        return 1;
    }
    std::printf("ok: %ls\n", argv[2]);
    return 0;
}
