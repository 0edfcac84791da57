// The recorder in front of a stand-in library (recorder_fixture.cpp): what
// it passes through, what it writes, and what it does when the library or
// the record is not as it should be.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device/trace_line.h"
#include "os/module.h"
#include "recorder/recorder.h"

namespace {

// Drives rec::Recorder against the fixture libraries named by RECORDER_FIXTURE and
// RECORDER_FIXTURE_LACKING, each test in a fresh temporary folder, and checks the values returned,
// the out parameters, the record's lines and what reaches standard error. The record is read back
// through LinesOf only after the recorder's scope has closed. Its lines are compared with Matches
// patterns, in which % covers paths, dates and times. One table-driven test covers the failure
// cases. The others check each function's line, the time notes, two threads at once and the
// settings taken from environment variables.
std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// Whether text is pattern, where each % stands for any run of characters.
bool Matches(const std::string& pattern, const std::string& text) {
    // Only the first % is split off here; any later ones are handled by the recursive call on the
    // rest of the pattern.
    const std::size_t wild = pattern.find('%');
    if (wild == std::string::npos) return pattern == text;
    // The text before the first % must match exactly; a text shorter than that prefix fails this
    // compare.
    if (text.compare(0, wild, pattern, 0, wild) != 0) return false;
    const std::string rest = pattern.substr(wild + 1);
    // Tries every length for the run, from empty up to the whole remaining text: for "a%c" against
    // "abc" it tries "c" against "bc", then against "c", which matches.
    for (std::size_t at = wild; at <= text.size(); ++at)
        if (Matches(rest, text.substr(at))) return true;
    return false;
}

// Gives each test its own folder from mkdtemp and removes it with everything in it afterwards, so
// records from one test never reach another.
class RecorderTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // array, not a string literal.
        char folder[] = "/tmp/vnx-recorder-test.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    // Single quotes keep the shell from splitting or expanding the path, and the characters
    // mkdtemp chooses include no quote.
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

    std::string m_folder;
};

// Whole and Lacking pick the two fixture builds, Missing a path where no file exists, and Itself a
// link to the module returned by os::OwnModuleFile, which the recorder must refuse.
enum class Library { Whole, Lacking, Missing, Itself };
// Unopenable points into a folder that does not exist; Full is /dev/full, which opens but fails
// every write with ENOSPC.
enum class Record { Writable, Unopenable, Full };

// One row of the table: which library and record, and what the four calls of the test body must
// return, leave in their out parameters, record and print.
struct Case {
    const char* what;
    Library library;
    Record record;
    // Whether a time note line follows each call line in the record.
    bool times;
    std::vector<std::int64_t> results;  // of the four calls below
    std::vector<unsigned> outValues;    // vid, pid, the register byte
    std::vector<std::string> lines;     // the record, % for any text
    std::string errors;                 // on standard error, % for any text
};

// Rows whose calls fail expect 0xAAAA, 0xAAAA and 0xEE back, proving no out value was written, and
// their record shows ? and [] where values would be. Rows with an unopenable or full record expect
// no lines, because record.txt in the test folder is never created. Their message must appear
// exactly once, since Matches anchors the whole captured text. The register byte 0x12 is the
// fixture's low byte of address 0x12.
const Case kCases[] = {
    {"every call passes through and is recorded",
     Library::Whole,
     Record::Writable,
     false,
     {1, 1, 1, 8192},
     {0x1209, 0x0001, 0x12},
     {"# VnxCamLib recorder: the calls to %recorder_fixture.so from %-%-% %:%:%", "VNX_Initialize() = 1",
      "VNX_GetPIDVID(0x1209, 0x1) = 1", "VNX_ReadASICRegister(0x12, [12]) = 1", "VNX_GetFlashSize() = 8192"},
     ""},
    {"each call line is followed by its time",
     Library::Whole,
     Record::Writable,
     true,
     {1, 1, 1, 8192},
     {0x1209, 0x0001, 0x12},
     {"# VnxCamLib recorder: the calls to % from %; file version none, 19 of 19 found, 19 by plain name",
      "VNX_Initialize() = 1", "# % us, started at % us", "VNX_GetPIDVID(0x1209, 0x1) = 1",
      "# % us, started at % us", "VNX_ReadASICRegister(0x12, [12]) = 1", "# % us, started at % us", "VNX_GetFlashSize() = 8192", "# % us, started at % us"},
     ""},
    {"a missing library: every call fails, out values untouched",
     Library::Missing,
     Record::Writable,
     true,
     {0, 0, 0, 0},
     {0xAAAA, 0xAAAA, 0xEE},
     {"# VnxCamLib recorder: the calls to %/missing.so from %",
      "# VnxCamLib recorder: no library at %/missing.so: put the maker's VnxCamLib.dll there as "
      "VnxCamLib.real.dll, or name it with VNXREC_LIBRARY; every call fails", "VNX_Initialize() = 0",
      "VNX_GetPIDVID(?, ?) = 0", "VNX_ReadASICRegister(0x12, []) = 0", "VNX_GetFlashSize() = 0"},
     "VnxCamLib recorder: no library at %/missing.so: put the maker's VnxCamLib.dll there as VnxCamLib.real.dll, or "
     "name it with VNXREC_LIBRARY; every call fails\n"},
    {"a library lacking a function: every call fails",
     Library::Lacking,
     Record::Writable,
     false,
     {0, 0, 0, 0},
     {0xAAAA, 0xAAAA, 0xEE},
     {"# VnxCamLib recorder: the calls to %recorder_fixture_lacking.so from %",
      "# VnxCamLib recorder: %recorder_fixture_lacking.so lacks VNX_EraseAll (1 of the 19 functions): name a "
      "VnxCamLib.dll of the maker's that has them all; every call fails", "VNX_Initialize() = 0",
      "VNX_GetPIDVID(?, ?) = 0", "VNX_ReadASICRegister(0x12, []) = 0", "VNX_GetFlashSize() = 0"},
     "VnxCamLib recorder: %recorder_fixture_lacking.so lacks VNX_EraseAll (1 of the 19 functions): name a "
     "VnxCamLib.dll of the maker's that has them all; every call fails\n"},
    {"the recorder's own file under another name: refused, every call fails",
     Library::Itself,
     Record::Writable,
     false,
     {0, 0, 0, 0},
     {0xAAAA, 0xAAAA, 0xEE},
     {"# VnxCamLib recorder: the calls to %/itself.so from %",
      "# VnxCamLib recorder: %/itself.so is this recorder itself; every call fails", "VNX_Initialize() = 0",
      "VNX_GetPIDVID(?, ?) = 0", "VNX_ReadASICRegister(0x12, []) = 0", "VNX_GetFlashSize() = 0"},
     "VnxCamLib recorder: %/itself.so is this recorder itself; every call fails\n"},
    {"a record that cannot be opened: said once, the calls unchanged",
     Library::Whole,
     Record::Unopenable,
     true,
     {1, 1, 1, 8192},
     {0x1209, 0x0001, 0x12},
     {},
     "VnxCamLib recorder: cannot open the record %/no-folder/record.txt; nothing is recorded\n"},
    {"a record that cannot be written: said once, the calls unchanged",
     Library::Whole,
     Record::Full,
     false,
     {1, 1, 1, 8192},
     {0x1209, 0x0001, 0x12},
     {},
     "VnxCamLib recorder: cannot write /dev/full (No space left on device); tracing stops here\n"},
};

TEST_F(RecorderTest, Cases) {
    for (const Case& row : kCases) {
        // Tags every failure with the row's description, since all rows run inside this one test.
        SCOPED_TRACE(row.what);
        rec::Settings settings;
        settings.times = row.times;
        switch (row.library) {
            case Library::Whole: settings.library = RECORDER_FIXTURE; break;
            case Library::Lacking: settings.library = RECORDER_FIXTURE_LACKING; break;
            case Library::Missing: settings.library = m_folder + "/missing.so"; break;
            case Library::Itself:
                settings.library = m_folder + "/itself.so";
                // Links the module holding the recorder under another name, so the name alone does
                // not give it away; the row still expects a refusal.
                ASSERT_EQ(symlink(os::OwnModuleFile().c_str(), settings.library.c_str()), 0);
                break;
        }
        const std::string path = m_folder + "/record.txt";
        switch (row.record) {
            case Record::Writable: settings.record = path; break;
            case Record::Unopenable: settings.record = m_folder + "/no-folder/record.txt"; break;
            case Record::Full: settings.record = "/dev/full"; break;
        }
        // Clears the previous row's record, so the lines read below come from this row only, and
        // stay empty when this row records elsewhere.
        std::remove(path.c_str());
        // Values that a failing call must leave as they are.
        std::uint16_t vid = 0xAAAA, pid = 0xAAAA;
        std::uint8_t value = 0xEE;
        // Capture begins before the recorder is constructed, so messages printed at construction
        // are caught as well as those from the calls.
        testing::internal::CaptureStderr();
        std::vector<std::int64_t> results;
        {
            rec::Recorder recorder(settings);
            // The elements of a braced list are evaluated left to right, so the calls run, and are
            // recorded, in the order the rows expect.
            results = {recorder.Initialize(), recorder.GetPIDVID(&vid, &pid), recorder.ReadASICRegister(0x12, &value),
                       recorder.GetFlashSize()};
        }
        // Taken only after the recorder's block has closed, so anything printed during its
        // destruction is included too.
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(results, row.results);
        EXPECT_EQ((std::vector<unsigned>{vid, pid, value}), row.outValues);
        const std::vector<std::string> lines = LinesOf(path);
        // Sizes are checked on their own so that the loop below, bounded by the shorter list, can
        // still report which lines differ.
        EXPECT_EQ(lines.size(), row.lines.size());
        for (std::size_t i = 0; i < lines.size() && i < row.lines.size(); ++i)
            EXPECT_TRUE(Matches(row.lines[i], lines[i])) << "line " << i + 1 << ": " << lines[i];
        // An empty pattern matches only empty text, so rows with "" demand nothing at all on
        // standard error.
        EXPECT_TRUE(Matches(row.errors, errors)) << errors;
        // Removes the link made for the Itself row; for other rows nothing exists there and the
        // failed removal is ignored.
        std::remove(std::string(m_folder + "/itself.so").c_str());
    }
}

// Each function's line, from what the library answered.
TEST_F(RecorderTest, EveryFunctionIsRecorded) {
    // Settings are given as library, record path and times, here with no time notes.
    rec::Settings settings{RECORDER_FIXTURE, m_folder + "/record.txt", false};
    {
        rec::Recorder recorder(settings);
        char type[8] = {};
        std::uint16_t release = 0, vid = 0, pid = 0;
        std::uint8_t bytes[4] = {}, value = 0;
        const std::uint8_t data[3] = {1, 2, 0xAB};
        std::uint32_t sensor = 0;
        recorder.Initialize();
        // The fixture accepts only index 0, so this call is recorded with result 0.
        recorder.SetDeviceIdx(1);
        recorder.GetICType(type);
        recorder.GetBcdDevice(&release);
        recorder.GetPIDVID(&vid, &pid);
        recorder.GetFlashSize();
        // Recorded as 0xFFFFFFFF, the 32-bit form of -1, and refused by the fixture because the
        // size is not positive.
        recorder.SetFlashSize(-1);
        recorder.SetWriteProtect(0);
        recorder.ReadFlash(0x1FA0, 4, bytes);
        recorder.WriteFlash(0x10, 3, data);
        recorder.EraseAll();
        recorder.ReadASICRegister(0x34, &value);
        recorder.WriteASICRegister(0x20, 0x5A);
        // Width 2 makes the fixture fail, so the line shows ? although the fixture stored 0x56.
        recorder.ReadSensorRegister(0x300A, &sensor, 2);
        recorder.WriteSensorRegister(0x3100, 0x7E, 1);
        // The fixture accepts only slave 0xA0, so this call returns 0.
        recorder.ProcConfigureI2C(0x6C, 2);
        recorder.ProcReadFromI2C(0x10, 2, bytes);
        recorder.ProcWriteToI2C(0x20, 3, data);
        recorder.UnInitialize();
    }
    std::vector<std::string> lines = LinesOf(settings.record);
    ASSERT_FALSE(lines.empty());
    // The first line is the header with the library path and the date, which vary from run to run.
    lines.erase(lines.begin());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "VNX_Initialize() = 1",
                         "VNX_SetDeviceIdx(0x1) = 0",
                         "VNX_GetICType([46 49 58 54 55 52 45 00]) = 1",
                         "VNX_GetBcdDevice(0x100) = 1",
                         "VNX_GetPIDVID(0x1209, 0x1) = 1",
                         "VNX_GetFlashSize() = 8192",
                         "VNX_SetFlashSize(0xFFFFFFFF) = 0",
                         "VNX_SetWriteProtect(0x0) = 1",
                         "VNX_ReadFlash(0x1FA0, 0x4, [A0 A1 A2 A3]) = 4",
                         "VNX_WriteFlash(0x10, 0x3, [01 02 AB]) = 3",
                         "VNX_EraseAll() = 1",
                         "VNX_ReadASICRegister(0x34, [34]) = 1",
                         "VNX_WriteASICRegister(0x20, 0x5A) = 1",
                         "VNX_ReadSensorRegister(0x300A, ?, 0x2) = 0",
                         "VNX_WriteSensorRegister(0x3100, 0x7E, 0x1) = 1",
                         "VNX_ProcConfigureI2C(0x6C, 0x2) = 0",
                         "VNX_ProcReadFromI2C(0x10, 0x2, [FF FF]) = 1",
                         "VNX_ProcWriteToI2C(0x20, 0x3, [01 02 AB]) = 1",
                         "VNX_UnInitialize() = 1",
                     }));
}

// Each call's time: it starts after the one before it has ended, and a
// pause between two calls shows as the gap.
TEST_F(RecorderTest, TheTimesSayWhenEachCallStarted) {
    rec::Settings settings{RECORDER_FIXTURE, m_folder + "/record.txt", true};
    {
        rec::Recorder recorder(settings);
        recorder.Initialize();
        recorder.GetFlashSize();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        recorder.GetFlashSize();
    }
    std::vector<vnx::trace::CallTime> times;
    for (const std::string& line : LinesOf(settings.record))
        if (const auto time = vnx::trace::ParseTimeNote(line)) times.push_back(*time);
    ASSERT_EQ(times.size(), 3u);
    // Calls do not overlap: the second starts no sooner than the first started plus its duration.
    EXPECT_GE(times[1].startedUs, times[0].startedUs + times[0].tookUs);
    // The 30 ms sleep is 30000 us, which must show as the gap between the end of the second call
    // and the start of the third.
    EXPECT_GE(times[2].startedUs - times[1].startedUs - times[1].tookUs, 30000) << "the pause";
}

// Calls from two threads at once: whole lines, each with its own time line
// right after it.
TEST_F(RecorderTest, TwoThreadsWriteWholeLines) {
    rec::Settings settings{RECORDER_FIXTURE, m_folder + "/record.txt", true};
    // Many calls from each thread make it likely that writes which are not kept whole would break
    // into each other's lines.
    constexpr int kCalls = 2000;
    {
        rec::Recorder recorder(settings);
        const auto calls = [&](std::uint32_t address) {
            std::uint8_t bytes[16];
            // The fixture fills the 16 bytes with the low bytes of address + i, so each thread's
            // lines are all alike and differ from the other thread's.
            for (int i = 0; i < kCalls; ++i) recorder.ReadFlash(address, 16, bytes);
        };
        std::thread first(calls, 0x00);
        std::thread second(calls, 0x80);
        first.join();
        second.join();
    }
    const std::string lineOf[] = {"VNX_ReadFlash(0x0, 0x10, [00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F]) = 16",
                                  "VNX_ReadFlash(0x80, 0x10, [80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F]) = 16"};
    const std::vector<std::string> lines = LinesOf(settings.record);
    // One header, then a call line and a time note for each of the 2 × 2000 calls: 1 + 4 × 2000 =
    // 8001 lines.
    ASSERT_EQ(lines.size(), 1 + 4u * kCalls);
    int counts[2] = {0, 0};
    // Call lines sit at odd indices with their notes right after; with 8001 lines the last i is
    // 7999, so i + 1 = 8000 stays in range.
    for (std::size_t i = 1; i < lines.size(); i += 2) {
        // A line equal to neither text is not one whole call line, so the test stops there.
        const int which = lines[i] == lineOf[0] ? 0 : lines[i] == lineOf[1] ? 1 : -1;
        ASSERT_NE(which, -1) << "line " << i + 1 << ": " << lines[i];
        ++counts[which];
        ASSERT_TRUE(Matches("# % us, started at % us", lines[i + 1])) << "line " << i + 2 << ": " << lines[i + 1];
    }
    EXPECT_EQ(counts[0], kCalls);
    EXPECT_EQ(counts[1], kCalls);
}

// A null value leaves the variable unset, while an empty string sets it to nothing.
struct EnvironmentCase {
    const char* library;
    const char* record;
    const char* times;
    std::string expectedLibrary;  // % for any text
    std::string expectedRecord;
    bool expectedTimes;
};

// The variables, and the defaults beside the recorder and the program; a
// relative library is the recorder's folder's.
TEST(RecorderSettings, FromTheEnvironment) {
    // The expectations below join these folders directly to file names.
    const std::string own = rec::OwnFolder();
    const std::string program = rec::ProgramFolder();
    const std::string pid = std::to_string(getpid());
    // Empty variables count as unset, absolute paths are kept, and a relative library is joined to
    // the recorder's folder. The default record name carries this process's pid, and times are on
    // for "1" but stay off for "yes".
    const EnvironmentCase cases[] = {
        {nullptr, nullptr, nullptr, own + "VnxCamLib.real.dll", program + "vnxcam-calls-%-%-" + pid + ".txt", false},
        {"", "", "", own + "VnxCamLib.real.dll", program + "vnxcam-calls-%-%-" + pid + ".txt", false},
        {"/opt/real.dll", "/tmp/calls.txt", "1", "/opt/real.dll", "/tmp/calls.txt", true},
        {"maker/real.dll", nullptr, nullptr, own + "maker/real.dll", program + "vnxcam-calls-%", false},
        {nullptr, nullptr, "yes", own + "VnxCamLib.real.dll", program + "vnxcam-calls-%", false},
    };
    for (const EnvironmentCase& row : cases) {
        const std::pair<const char*, const char*> values[] = {
            {"VNXREC_LIBRARY", row.library}, {"VNXREC_TRACE", row.record}, {"VNXREC_TIMES", row.times}};
        for (const auto& [name, value] : values) {
            // Overwrites any value already in the environment, so each row sees exactly its own
            // three settings.
            if (value != nullptr) setenv(name, value, 1);
            else unsetenv(name);
        }
        const rec::Settings settings = rec::SettingsFromEnvironment();
        EXPECT_TRUE(Matches(row.expectedLibrary, settings.library)) << settings.library;
        EXPECT_TRUE(Matches(row.expectedRecord, settings.record)) << settings.record;
        EXPECT_EQ(settings.times, row.expectedTimes);
        // Unsets all three so the next row, and the default name read below, start with none of
        // them set.
        for (const auto& [name, value] : values) unsetenv(name);
    }
    // The date and time in the default name: 8 and 6 digits.
    const std::string name = rec::SettingsFromEnvironment().record.substr(program.size());
    // The placeholder has as many characters as the digits it takes the place of, so the name must
    // be 33 characters plus the pid's digits, 37 for pid 4242.
    EXPECT_EQ(name.size(), std::string("vnxcam-calls-YYYYMMDD-HHMMSS-.txt").size() + pid.size()) << name;
}

}  // namespace
