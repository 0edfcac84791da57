// The bring-up moves: masked writes, writes read back, delays in scripts,
// the I2C bus scan, and EEPROM writes split at its pages.
#include "tests/cli/cli_fixture.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <thread>

#include "cli/output/io.h"
#include "device/VnxCamLib.h"
#include "os/stop_signal.h"

namespace {

using Clock = std::chrono::steady_clock;

// Registers set through the library before a run: the controller's 0x20 to
// A5, the sensor's 0x3100 to FF, the EEPROM's 0x10 and 0x11 to 0F and F0.
void PresetRegisters() {
    // These library writes go to the same simulated module that the run then uses, so the rows can
    // expect A5 at controller register 0x20, FF at sensor register 0x3100, and 0F F0 at EEPROM
    // 0x10 and 0x11 when they read them.
    VNX_Initialize();
    VNX_WriteASICRegister(0x20, 0xA5);
    VNX_WriteSensorRegister(0x3100, 0xFF, 1);
    // The EEPROM write names no slave, so A0 with parameter 1 is configured first.
    VNX_ProcConfigureI2C(0xA0, 1);
    const std::uint8_t eeprom[] = {0x0F, 0xF0};
    VNX_ProcWriteToI2C(0x10, 2, eeprom);
    VNX_UnInitialize();
}

// One row of a Check run: the command line, an optional injected failure, and the exit status,
// standard output, standard error and call log expected from it.
struct WriteCase {
    std::vector<std::string> arguments;
    std::string failing;  // a function whose call-th call fails in the run
    // Counts the named function's calls in the run from 1, so 2 fails the second one; it is
    // ignored when failing is empty.
    std::uint64_t call;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> calls;
};

class BringUpTest : public CliTest {
protected:
    // eepromPage: the simulated EEPROM's page for every row.
    void Check(const std::vector<WriteCase>& cases, std::size_t eepromPage = sim::kEepromBytes) {
        // Each row restarts, sets the page and presets the registers again, so every row reads the
        // same preset values whatever the row before it wrote. The page is set before the presets
        // so that their EEPROM write already meets it.
        for (const WriteCase& c : cases) {
            Restart();
            sim::SetEepromPage(eepromPage);
            PresetRegisters();
            // Only rows that name a function get a failure; the rest run without one.
            if (!c.failing.empty()) FailInNextRun(c.failing, c.call);
            const CliResult result = Vnxcam(c.arguments);
            // The printed command line tags each failed expectation with its row.
            const std::string row = ::testing::PrintToString(c.arguments);
            EXPECT_EQ(result.status, c.status) << row;
            EXPECT_EQ(result.out, c.out) << row;
            EXPECT_EQ(result.err, c.err) << row;
            EXPECT_EQ(result.calls, c.calls) << row;
        }
    }
};

// A masked write reads each register first and writes (new & mask) | (old & ~mask): a mask bit of
// 1 takes the new bit, and a 0 keeps the old one.
TEST_F(BringUpTest, AMaskedWriteReadsEachRegisterAndChangesOnlyTheMaskedBits) {
    // The table's one line gives register 20 and then two bytes, so --from writes 20 and 21.
    const std::string table = File("table.txt", "20: 5A 6B\n");
    // Worked: A5 with 5A under F0 gives 50 | 05 = 55; the I2C row's 0F F0 with 12 34 under F0 0F
    // gives 1F F4; the table under 0F gives AA and 0B, since register 21 holds 00. Mask 00 writes
    // A5 back and FF writes 5A. When the second read fails, nothing more is written and the error
    // names the register already written. The dry run prints the formula with old for the value
    // read, applies one mask (0F) to both I2C bytes, and makes no calls.
    Check({
        {{"asic", "write", "20", "5A", "--mask", "F0"},
         "",
         0,
         0,
         "",
         "asic write: wrote 1 byte\n",
         Session({"VNX_ReadASICRegister(0x20, [A5]) = 1", "VNX_WriteASICRegister(0x20, 0x55) = 1"})},
        {{"sensor", "write", "3100", "12", "34", "--mask", "0F"},
         "",
         0,
         0,
         "",
         "sensor write: wrote 2 bytes\n",
         Session({"VNX_ReadSensorRegister(0x3100, 0xFF, 0x1) = 1", "VNX_WriteSensorRegister(0x3100, 0xF2, 0x1) = 1",
                  "VNX_ReadSensorRegister(0x3101, 0x0, 0x1) = 1", "VNX_WriteSensorRegister(0x3101, 0x4, 0x1) = 1"})},
        {{"i2c", "write", "--slave", "A0", "--param", "1", "10", "12", "34", "--mask", "F0", "0F"},
         "",
         0,
         0,
         "",
         "i2c write: wrote 2 bytes\n",
         Session({"VNX_ProcConfigureI2C(0xA0, 0x1) = 1", "VNX_ProcReadFromI2C(0x10, 0x2, [0F F0]) = 1",
                  "VNX_ProcWriteToI2C(0x10, 0x2, [1F F4]) = 1"})},
        {{"asic", "write", "--from", table, "--mask", "0F"},
         "",
         0,
         0,
         "",
         "asic write: wrote 2 bytes\n",
         Session({"VNX_ReadASICRegister(0x20, [A5]) = 1", "VNX_WriteASICRegister(0x20, 0xAA) = 1",
                  "VNX_ReadASICRegister(0x21, [00]) = 1", "VNX_WriteASICRegister(0x21, 0xB) = 1"})},
        {{"asic", "write", "20", "5A", "6B", "--mask", "F0"},
         "VNX_ReadASICRegister",
         2,
         1,
         "",
         "vnxcam: asic write: reading register 0021 for its mask failed; written: 0020\n",
         Session({"VNX_ReadASICRegister(0x20, [A5]) = 1", "VNX_WriteASICRegister(0x20, 0x55) = 1",
                  "VNX_ReadASICRegister(0x21, []) = 0"})},
        {{"asic", "write", "20", "5A", "--mask", "00"},
         "",
         0,
         0,
         "",
         "asic write: wrote 1 byte\n",
         Session({"VNX_ReadASICRegister(0x20, [A5]) = 1", "VNX_WriteASICRegister(0x20, 0xA5) = 1"})},
        {{"asic", "write", "20", "5A", "--mask", "FF"},
         "",
         0,
         0,
         "",
         "asic write: wrote 1 byte\n",
         Session({"VNX_ReadASICRegister(0x20, [A5]) = 1", "VNX_WriteASICRegister(0x20, 0x5A) = 1"})},
        {{"run", File("masked.txt", "asic write 20 5A --mask F0\ni2c write --slave a0 --param 1 10 12 34 --mask 0F\n"),
          "--dry-run", "--quiet"},
         "",
         0,
         0,
         Path("masked.txt") + ":1: VNX_ReadASICRegister(0x20, old)\r\n" + Path("masked.txt") +
             ":1: VNX_WriteASICRegister(0x20, old & 0xF | 0x50)\r\n" + Path("masked.txt") +
             ":2: VNX_ProcConfigureI2C(0xA0, 0x1)\r\n" + Path("masked.txt") +
             ":2: VNX_ProcReadFromI2C(0x10, 0x2, old)\r\n" + Path("masked.txt") +
             ":2: VNX_ProcWriteToI2C(0x10, 0x2, old & [F0 F0] | [02 04])\r\n",
         "",
         {}},
        {{"run", File("poke.txt", "flash poke 1FA0 01 02 --yes\n"), "--dry-run", "--quiet"},
         "",
         0,
         0,
         Path("poke.txt") + ":1: VNX_WriteFlash(0x1FA0, 0x2, [01 02])\r\n",
         "",
         {}},
    });
}

// Read-back comes after all the writes, reads every written register, and lists each address whose
// byte differs.
TEST_F(BringUpTest, AWriteReadBackNamesEachDifference) {
    // With page 8, the four bytes at E put 3 and 4 at 8 and 9, so 10 and 11 still read the preset
    // 0F F0. In the sensor row the masked write made two reads, so the failing third read is the
    // first read-back; 12 and 34 under F0, over FF and 00, wrote 1F and 30.
    Check(
        {
            {{"asic", "write", "20", "5A", "6B", "--verify"},
             "",
             0,
             0,
             "",
             "asic write: wrote 2 bytes, read back equal\n",
             Session({"VNX_WriteASICRegister(0x20, 0x5A) = 1", "VNX_WriteASICRegister(0x21, 0x6B) = 1",
                      "VNX_ReadASICRegister(0x20, [5A]) = 1", "VNX_ReadASICRegister(0x21, [6B]) = 1"})},
            // Without --page the EEPROM wraps the write inside its page of 8.
            {{"i2c", "write", "--slave", "A0", "--param", "1", "E", "1", "2", "3", "4", "--verify"},
             "",
             0,
             1,
             "",
             "vnxcam: i2c write: read back different: 0010: wrote 03, read 0F; 0011: wrote 04, read F0\n",
             Session({"VNX_ProcConfigureI2C(0xA0, 0x1) = 1", "VNX_ProcWriteToI2C(0xE, 0x4, [01 02 03 04]) = 1",
                      "VNX_ProcReadFromI2C(0xE, 0x4, [01 02 0F F0]) = 1"})},
            {{"sensor", "write", "3100", "12", "34", "--verify", "--mask", "F0"},
             "VNX_ReadSensorRegister",
             3,
             1,
             "",
             "vnxcam: sensor write: reading back register 3100 failed; written: 3100 to 3101\n",
             Session({"VNX_ReadSensorRegister(0x3100, 0xFF, 0x1) = 1", "VNX_WriteSensorRegister(0x3100, 0x1F, 0x1) = 1",
                      "VNX_ReadSensorRegister(0x3101, 0x0, 0x1) = 1", "VNX_WriteSensorRegister(0x3101, 0x30, 0x1) = 1",
                      "VNX_ReadSensorRegister(0x3100, ?, 0x1) = 0"})},
        },
        8);
    // Without PresetRegisters the EEPROM stays erased: byte 2, aimed at 0x10, wraps to 8, and 0x10
    // reads back FF, which the JSON gives as address 16 and read 255.
    Restart();
    sim::SetEepromPage(8);
    const CliResult json =
        Vnxcam({"--json", "i2c", "write", "--slave", "A0", "--param", "1", "F", "1", "2", "--verify"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out,
              "{\"device\":null,\"ok\":false,\"error\":\"i2c write: read back different: 0010: wrote 02, read FF\","
              "\"mismatches\":[{\"address\":16,\"written\":2,\"read\":255}],\"simulated\":true}\n");
}

// A steady clock, so a change of the system time cannot skew the measure.
double MillisecondsOf(const std::function<void()>& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds that work took, each of up to forty tries: never less than
// its time, and at least once within 10 ms more than it and the fastest of
// five runs of the same work without the wait (besides). A busy machine
// may wake any one waiter late: under the sanitizers beside the other test
// steps it did so twenty times running, within a second and a half. So the
// tries spread over about half a minute, a pause before each growing by
// 50 ms up to a second, until one comes at a quieter moment; a wait that is
// late by its nature is late every time.
void ExpectWithinTenMilliseconds(
    const std::function<void()>& work, int milliseconds, const std::string& what,
    const std::function<void()>& besides = [] {}) {
    // The overhead of the work without its wait, taken as the least of five runs so that one slow
    // run does not widen the bound; the default besides does nothing and adds about 0.
    double fastestBesides = 1e9;
    for (int attempt = 0; attempt < 5; ++attempt) fastestBesides = std::min(fastestBesides, MillisecondsOf(besides));
    double best = 1e9;
    // Tries stop at the first one under the bound, and each try must still take at least the wait.
    for (int attempt = 0; attempt < 40 && best >= milliseconds + 10 + fastestBesides; ++attempt) {
        // The pause is 50 ms times the try's number, capped at 1 s: 0, 50, ..., 950 ms for the
        // first twenty (9.5 s in all) and 1 s for each of the other twenty, about 29.5 s in total.
        std::this_thread::sleep_for(std::min(attempt * std::chrono::milliseconds(50), std::chrono::milliseconds(1000)));
        const double took = MillisecondsOf(work);
        EXPECT_GE(took, milliseconds) << what;
        best = std::min(best, took);
    }
    // Fails only when every one of the forty tries was late.
    EXPECT_LT(best, milliseconds + 10 + fastestBesides) << what;
}

struct WaitCase {
    const char* how;
    std::function<bool(std::chrono::milliseconds)> wait;
};

TEST_F(CliTest, ADelayWaitsItsTimeWithinTenMilliseconds) {
    // A step-level wait through the CLI's Io on the standard streams, measured beside the
    // system-level wait below; both must return true when nothing interrupts them.
    vnxcam::Io steps{std::cin, std::cout, std::cerr};
    const std::vector<WaitCase> waits = {
        {"in steps", [&](std::chrono::milliseconds time) { return vnxcam::WaitUnlessInterrupted(steps, time); }},
        {"on the system", os::WaitUnlessInterrupted},
    };
    for (const WaitCase& wait : waits) {
        // Each wait is measured at 1, 20 and 150 ms against the same 10 ms margin.
        for (int milliseconds : {1, 20, 150}) {
            const auto work = [&] { EXPECT_TRUE(wait.wait(std::chrono::milliseconds(milliseconds))) << wait.how; };
            ExpectWithinTenMilliseconds(work, milliseconds, std::string(wait.how) + " " + std::to_string(milliseconds));
        }
    }
    // The plain script is the same run without its delay, so the bound for delay 40 is 40 + 10 +
    // the fastest plain run, which takes out the time to start the CLI and make the read.
    const std::string script = File("delays.txt", "delay 40\nasic read 0\n");
    const std::string plain = File("plain.txt", "asic read 0\n");
    ExpectWithinTenMilliseconds(
        [&] {
            EXPECT_EQ(Vnxcam({"run", script}).status, 0);
        },
        40, "a script's delay 40",
        [&] {
            EXPECT_EQ(Vnxcam({"run", plain}).status, 0);
        });
}

TEST_F(CliTest, AnInterruptedDelayEndsAtOnceAndTheSessionEndsCleanly) {
    // 600000 ms is the longest delay accepted (see the range checked below), so only the
    // interruption can end the run within the test's 2 s.
    const std::string script = File("long.txt", "asic read 0\ndelay 600000\nasic read 1\n");
    for (const char* json : {"", "--json"}) {
        Restart();
        const Clock::time_point start = Clock::now();
        // 50 ms after the read before the delay, so inside the delay however
        // slowly the session started.
        std::optional<Clock::time_point> readAt;
        // Passed to the run to poll. It records the moment the call log first holds two entries
        // and reports an interruption from 50 ms after that.
        const auto interrupted = [&readAt] {
            if (!readAt && sim::CallLog().size() >= 2) readAt = Clock::now();
            return readAt && Clock::now() - *readAt > std::chrono::milliseconds(50);
        };
        std::vector<std::string> arguments = {"run", script};
        // --json goes before the command, as a global option.
        if (*json != '\0') arguments.insert(arguments.begin(), json);
        const CliResult result = Vnxcam(arguments, "", {}, interrupted);
        // Far under the 600 s delay, which shows the delay ended at once.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << json;
        EXPECT_EQ(result.status, 130) << json;
        EXPECT_EQ(result.err, "vnxcam: interrupted\n") << json;
        // The read after the delay never happens: the log holds only the read before it, inside
        // the session's usual calls.
        EXPECT_EQ(result.calls, Session({"VNX_ReadASICRegister(0x0, [56]) = 1"})) << json;
    }
}

// The dry run adds up the delays (100 + 250 = 350 ms), counts info as a command, and makes no
// call.
TEST_F(CliTest, TheDryRunGivesTheDelaysInAll) {
    const std::string script = File("delays.txt", "delay 100\ninfo\ndelay 250\n");
    const CliResult text = Vnxcam({"run", script, "--dry-run"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.err, script + ": 3 commands checked, 350 ms of delays\n");
    const CliResult json = Vnxcam({"--json", "run", script, "--dry-run"});
    EXPECT_EQ(json.out, "{\"device\":null,\"ok\":true,\"commands\":3,\"delay_ms\":350}\n");
    EXPECT_TRUE(json.calls.empty());
    // Ten bytes go out in calls of at most 8, so two calls, each followed by a 7 ms wait: 100 + 2
    // × 7 = 114 ms, named as delays and write waits.
    const std::string paged =
        File("paged.txt", "delay 100\ni2c write --slave a0 --param 1 0 1 2 3 4 5 6 7 8 9 --write-time 7\n");
    const CliResult waits = Vnxcam({"run", paged, "--dry-run"});
    EXPECT_EQ(waits.err, paged + ": 2 commands checked, 114 ms of delays and write waits\n");
    // 0 and 600001 fall outside 1 to 600000, and a bare delay lacks its time. Every line's error
    // is reported, with status 2, before any call is made.
    const std::string bad = File("bad.txt", "delay 0\ndelay 600001\ndelay\n");
    const CliResult refused = Vnxcam({"run", bad});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, bad + ":1: MS: 0 is out of range (1 to 600000)\n" + bad +
                               ":2: MS: 600001 is out of range (1 to 600000)\n" + bad + ":3: MS is required\n");
    EXPECT_TRUE(refused.calls.empty());
}

// The grid of a scan in which the sensor and the EEPROM answered.
const std::string kGridHeader =
    "7-bit addresses; --slave takes the 8-bit form, twice the address\r\n"
    "     0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\r\n";
// Rows start at 7-bit 08 and end at 77, 112 addresses in all. The default slaves 6C and A0 show as
// 36 and 50, half their 8-bit forms.
const std::string kDefaultGrid = kGridHeader +
    "00:                         -- -- -- -- -- -- -- --\r\n"
    "10: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\r\n"
    "20: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\r\n"
    "30: -- -- -- -- -- -- 36 -- -- -- -- -- -- -- -- --\r\n"
    "40: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\r\n"
    "50: 50 -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\r\n"
    "60: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\r\n"
    "70: -- -- -- -- -- -- -- --                        \r\n";

// The calls of a scan of a bus where slaves answer: register 0 holds FF in
// the erased EEPROM, 00 in any other slave.
std::vector<std::string> ScanCalls(const std::vector<std::uint16_t>& slaves, unsigned first = 0x10,
                                   unsigned last = 0xEE) {
    // Each even 8-bit slave from first to last gets one configure and one one-byte read of
    // register 0; 10 to EE is 112 slaves. A slave that does not answer fails the read with nothing
    // read.
    std::vector<std::string> calls;
    for (unsigned slave = first; slave <= last; slave += 2) {
        char line[64];
        std::snprintf(line, sizeof line, "VNX_ProcConfigureI2C(0x%X, 0x1) = 1", slave);
        calls.push_back(line);
        const bool answers = std::find(slaves.begin(), slaves.end(), slave) != slaves.end();
        calls.push_back(!answers        ? "VNX_ProcReadFromI2C(0x0, 0x1, []) = 0"
                        : slave == 0xA0 ? "VNX_ProcReadFromI2C(0x0, 0x1, [FF]) = 1"
                                        : "VNX_ProcReadFromI2C(0x0, 0x1, [00]) = 1");
    }
    return calls;
}

struct ScanCase {
    std::vector<std::uint16_t> slaves;  // empty: the simulator's default
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> before, after;  // the calls around the scan's own
    unsigned first = 0x10, last = 0xEE;       // the 8-bit slaves scanned
};

TEST_F(CliTest, TheScanFindsTheSlavesThatAnswerAndRestoresTheConfiguration) {
    const std::string script = File("scan.txt", "i2c read --slave a0 --param 1 0 1\ni2c scan --yes\ni2c read 0 1\n");
    // In the script, the final read names no slave yet goes to A0 again, because the scan
    // configures A0 back after its sweep, as the after calls show. In the last row, 7-bit 36 to 4F
    // is 8-bit 6C to 9E: 26 addresses, with only 36 answering.
    const std::vector<ScanCase> cases = {
        {{},
         {"--yes", "i2c", "scan"},
         0,
         kDefaultGrid,
         "i2c scan: 2 of 112 addresses answered (8-bit: 6C A0)\n",
         {},
         {}},
        {{0x10, 0x6C, 0xEE},
         {"--json", "i2c", "scan", "--yes"},
         0,
         "{\"device\":null,\"ok\":true,\"slaves\":[16,108,238],\"simulated\":true}\n",
         "",
         {},
         {}},
        {{},
         {"--quiet", "run", script},
         0,
         "0000:   FF, \r\n" + kDefaultGrid + "0000:   FF, \r\n",
         "",
         {"VNX_ProcConfigureI2C(0xA0, 0x1) = 1", "VNX_ProcReadFromI2C(0x0, 0x1, [FF]) = 1"},
         {"VNX_ProcConfigureI2C(0xA0, 0x1) = 1", "VNX_ProcReadFromI2C(0x0, 0x1, [FF]) = 1"}},
        {{},
         {"-y", "i2c", "scan", "--first", "36", "--last", "4F"},
         0,
         kGridHeader +
             "00:                                                \r\n"
             "10:                                                \r\n"
             "20:                                                \r\n"
             "30:                   36 -- -- -- -- -- -- -- -- --\r\n"
             "40: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\r\n"
             "50:                                                \r\n"
             "60:                                                \r\n"
             "70:                                                \r\n",
         "i2c scan: 1 of 26 addresses answered (8-bit: 6C)\n",
         {},
         {},
         0x6C,
         0x9E},
    };
    for (const ScanCase& c : cases) {
        Restart();
        // An empty list runs the simulator's default slaves.
        const std::vector<std::uint16_t> slaves = c.slaves.empty() ? sim::kDefaultI2CSlaves : c.slaves;
        sim::SetI2CSlaves(slaves);
        const CliResult result = Vnxcam(c.arguments);
        const std::string row = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, c.status) << row;
        EXPECT_EQ(result.out, c.out) << row;
        EXPECT_EQ(result.err, c.err) << row;
        // Expected log: the row's calls before the scan, then the scan's own, then the calls after
        // it.
        std::vector<std::string> calls = c.before;
        for (const std::string& call : ScanCalls(slaves, c.first, c.last)) calls.push_back(call);
        calls.insert(calls.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(result.calls, Session(calls)) << row;
    }
}

TEST_F(CliTest, TheScanAsksFirstAndReportsALibraryThatAnswersForEveryAddress) {
    // Without --yes the scan only asks, exits with 2 and makes no call.
    const CliResult asked = Vnxcam({"i2c", "scan"});
    EXPECT_EQ(asked.status, 2);
    EXPECT_EQ(asked.err,
              "vnxcam: Read from every I2C slave address (reading from a device that is not known can upset it) of "
              "the camera? Give --yes to confirm.\n");
    EXPECT_TRUE(asked.calls.empty());
    // Every read then reports success, so every address answers, and the summary adds a note that
    // this suggests the library rather than the bus.
    sim::ForceResult("VNX_ProcReadFromI2C", 1);
    const CliResult everyone = Vnxcam({"--yes", "i2c", "scan"});
    EXPECT_EQ(everyone.status, 0);
    EXPECT_NE(everyone.out.find("10: 10 11 12 13"), std::string::npos) << everyone.out;
    EXPECT_NE(everyone.err.find("i2c scan: 112 of 112 addresses answered (8-bit: 10 12 "), std::string::npos);
    EXPECT_NE(everyone.err.find("; every one answering suggests a library that reports a read done without an "
                                "acknowledge\n"),
              std::string::npos)
        << everyone.err;
    Restart();
    sim::Fail("VNX_ProcConfigureI2C");
    const CliResult refused = Vnxcam({"--yes", "run", File("s.txt", "i2c config a0 1\ni2c scan\n")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              Path("s.txt") + ":1: i2c config: the library refused the I2C configuration (slave A0, parameter 1)\n");
}

// The EEPROM after bytes were written from start on in calls of at most 8,
// each wrapping inside its page as a 24Cxx part does.
std::array<std::uint8_t, sim::kEepromBytes> PageWrapped(std::uint32_t page, std::uint32_t start,
                                                        const std::vector<std::uint8_t>& bytes) {
    // Models unpaged writes: calls start every 8 bytes from start, and each byte of a call lands
    // at first + (at % page + i) % page inside that call's page. With page 8 from 0x46, bytes 1
    // and 2 go to 46 and 47, and 3 to 8 wrap to 40 to 45. The next call, at 4E, puts 9 and 10 at
    // 4E and 4F and 11 to 16 at 48 to 4D.
    std::array<std::uint8_t, sim::kEepromBytes> eeprom;
    eeprom.fill(0xFF);
    for (std::uint32_t call = 0; call < bytes.size(); call += 8) {
        const std::uint32_t at = start + call, first = at - at % page;
        for (std::uint32_t i = 0; i < 8 && call + i < bytes.size(); ++i)
            eeprom[first + (at % page + i) % page] = bytes[call + i];
    }
    return eeprom;
}

TEST_F(CliTest, PagedWritesNeverCrossAPageAndUnpagedOnesWrapAsThePartDoes) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    for (const std::uint32_t page : {8u, 16u}) {
        for (std::uint32_t offset = 0; offset < page; ++offset) {
            for (const bool paged : {true, false}) {
                Restart();
                sim::SetEepromPage(page);
                // 0x40 is a multiple of both pages, so the offset moves the start through every
                // position in a page.
                const std::uint32_t start = 0x40 + offset;
                char reg[8];
                std::snprintf(reg, sizeof reg, "%X", start);
                std::vector<std::string> arguments = {"--quiet", "i2c", "write", "--slave", "A0", "--param", "1", reg};
                for (std::uint8_t byte : bytes) {
                    char text[4];
                    std::snprintf(text, sizeof text, "%X", byte);
                    arguments.push_back(text);
                }
                // --write-time 0 keeps the paged runs from waiting between calls.
                if (paged) arguments.insert(arguments.end(), {"--page", std::to_string(page), "--write-time", "0"});
                const CliResult result = Vnxcam(arguments);
                const std::string row = "page " + std::to_string(page) + " at " + reg + (paged ? " paged" : "");
                ASSERT_EQ(result.status, 0) << row << ": " << result.err;
                std::array<std::uint8_t, sim::kEepromBytes> expected;
                expected.fill(0xFF);
                std::copy(bytes.begin(), bytes.end(), expected.begin() + start);
                // A paged write lands where it was aimed; an unpaged one wraps as the model above
                // does.
                if (!paged) expected = PageWrapped(page, start, bytes);
                EXPECT_EQ(sim::DeviceState(0).eeprom, expected) << row;
                // Each write call carries at most 8 bytes, and a paged call's first and last byte
                // fall in the same page.
                for (const std::string& call : result.calls) {
                    unsigned at = 0, count = 0;
                    // Calls other than I2C writes don't match the pattern and are skipped.
                    if (std::sscanf(call.c_str(), "VNX_ProcWriteToI2C(0x%X, 0x%X", &at, &count) != 2) continue;
                    EXPECT_LE(count, 8u) << row << ": " << call;
                    if (paged) {
                        EXPECT_EQ(at / page, (at + count - 1) / page) << row << ": " << call;
                    }
                }
            }
        }
    }
}

TEST_F(CliTest, APagedWriteWaitsTheWriteTimeAfterEachCall) {
    const std::string script = File("paged.txt",
                                    "i2c config a0 1\n"
                                    "i2c write 6 1 2 3 --page 4\n"
                                    "i2c write 6 1 2 3 --page 4 --write-time 0\n"
                                    "i2c write 6 1 --write-time 20\n");
    const CliResult result = Vnxcam({"--quiet", "run", script, "--dry-run"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string s = script + ":";
    EXPECT_EQ(result.out, s + "2: VNX_ProcWriteToI2C(0x6, 0x2, [01 02])\r\n" + s + "2: wait 5 ms\r\n" + s +
                              "2: VNX_ProcWriteToI2C(0x8, 0x1, [03])\r\n" + s + "2: wait 5 ms\r\n" + s +
                              "3: VNX_ProcWriteToI2C(0x6, 0x2, [01 02])\r\n" + s +
                              "3: VNX_ProcWriteToI2C(0x8, 0x1, [03])\r\n" + s +
                              "4: VNX_ProcWriteToI2C(0x6, 0x1, [01])\r\n" + s + "4: wait 20 ms\r\n");
}

}  // namespace
