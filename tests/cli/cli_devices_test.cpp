// --devices: the command or the script once per device in one library
// session, a table at the end, and every device's own state; --devices all
// counts every index; a device that another program holds is refused.
#include "tests/cli/cli_fixture.h"

#include <nlohmann/json.hpp>

#include "cli/camera/device_lock.h"
#include "os/file_lock.h"

namespace {

// The table header that --devices writes to standard error. TableRows only parses the lines after
// it.
constexpr const char* kTableHead = "device  ic type  release  result   seconds";

// The table's rows without the seconds: "0 ok", "1 failed"; with
// withIdentity the IC type and release too, and the CRC-32 and backup
// when the table has them.
std::vector<std::string> TableRows(const std::string& err, bool withIdentity = false) {
    std::vector<std::string> rows;
    std::istringstream lines(err);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        // The header marks where the table starts. Lines before it, such as error messages and the
        // line saying what was found, are skipped.
        if (line.rfind(kTableHead, 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        std::istringstream words(line);
        std::string device, type, release, result, seconds, rest;
        // The first five whitespace-separated columns are read as words. rest keeps what follows,
        // including its leading spaces, which is why expected rows with a CRC-32 and backup show
        // double spaces.
        words >> device >> type >> release >> result >> seconds;
        std::getline(words, rest);
        // The seconds value changes from run to run, so it is only checked to be "-" or a number
        // of at least zero, and it is left out of the returned row.
        EXPECT_TRUE(seconds == "-" || std::stod(seconds) >= 0.0) << line;
        rows.push_back(device + " " + (withIdentity ? type + " " + release + " " : "") + result +
                       (withIdentity && !rest.empty() ? rest : ""));
    }
    return rows;
}

// The calls of --devices all trying every index when count devices exist.
std::vector<std::string> Discovery(int count) {
    std::vector<std::string> calls;
    char line[64];
    // --devices all is expected to try indices 0 to 15. Those below count report 1, the rest
    // report 0.
    for (int index = 0; index < 16; ++index) {
        std::snprintf(line, sizeof line, "VNX_SetDeviceIdx(0x%X) = %d", index, index < count ? 1 : 0);
        calls.push_back(line);
    }
    return calls;
}

// The calls that select a device for the table: its IC type and release.
std::vector<std::string> Selected(int index) {
    char select[64], release[64];
    std::snprintf(select, sizeof select, "VNX_SetDeviceIdx(0x%X) = 1", index);
    // The simulated release is 0x100 plus the index, so device 2 gives 0x102, which the table
    // shows as 01.02.
    std::snprintf(release, sizeof release, "VNX_GetBcdDevice(0x1%02X) = 1", index);
    return {select, "VNX_GetICType([53 49 4D 31 30 30 00]) = 1", release};
}

TEST_F(CliTest, AWriteOnDeviceOneIsNotSeenOnDeviceZero) {
    sim::SetDevices(3);
    // Device 1 is the only one written, and the next two checks show the write did not reach
    // device 0.
    EXPECT_EQ(Vnxcam({"--device", "1", "asic", "write", "40", "AB"}).status, 0);
    EXPECT_EQ(sim::AsicRegister(1, 0x40), 0xAB);
    EXPECT_EQ(sim::AsicRegister(0, 0x40), 0x00);
    const CliResult read = Vnxcam({"--devices", "all", "--quiet", "asic", "read", "40"});
    EXPECT_EQ(read.status, 0);
    // Each device's output appears in index order, so only the middle line shows AB.
    EXPECT_EQ(read.out, "0040:   00, \r\n0040:   AB, \r\n0040:   00, \r\n");
    EXPECT_EQ(TableRows(read.err, true),
              (std::vector<std::string>{"0 SIM100 01.00 ok", "1 SIM100 01.01 ok", "2 SIM100 01.02 ok"}));
    // Expected log: all indices are tried first, then for each device its selection and identity
    // calls, followed by its read.
    std::vector<std::string> calls = Discovery(3);
    for (int device = 0; device < 3; ++device) {
        for (const std::string& call : Selected(device)) calls.push_back(call);
        calls.push_back(device == 1 ? "VNX_ReadASICRegister(0x40, [AB]) = 1" : "VNX_ReadASICRegister(0x40, [00]) = 1");
    }
    EXPECT_EQ(read.calls, Session(calls));
}

struct DevicesCase {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> rows;
    // Everything on standard error before the table header, and empty when there are none.
    std::string errors;  // the lines before the table
};

// A failing device becomes a "failed" row and the others still run. "2,5,0" runs in the order
// given, and the library refuses 5, which gives status 1 while 2 and 0 still succeed. Error lines
// carry "device N:" and all come before the table.
TEST_F(CliTest, AFailingDeviceDoesNotStopTheRest) {
    const std::string script = File("script.txt", "asic write 40 1\nasic read 40 --expect 1\n");
    const std::vector<DevicesCase> cases = {
        {{"--devices", "0-2", "--quiet", "run", script}, 0, {"0 ok", "1 ok", "2 ok"}, ""},
        {{"--devices", "2,5,0", "--quiet", "asic", "read", "0"},
         1,
         {"2 ok", "5 failed", "0 ok"},
         "vnxcam: the library refused device 5\n"},
        {{"--devices", "0,1", "--quiet", "asic", "write", "1", "5"},
         1,
         {"0 failed", "1 failed"},
         "vnxcam: device 0: asic write: writing register 0001 failed\n"
         "vnxcam: device 1: asic write: writing register 0001 failed\n"},
        {{"--devices", "0-2", "--quiet", "run", script, "--keep-going"}, 0, {"0 ok", "1 ok", "2 ok"}, ""},
    };
    for (const DevicesCase& c : cases) {
        Restart();
        sim::SetDevices(3);
        const CliResult result = Vnxcam(c.arguments);
        const std::string row = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, c.status) << row;
        EXPECT_EQ(TableRows(result.err), c.rows) << row;
        EXPECT_EQ(result.err.substr(0, result.err.find(kTableHead)), c.errors) << row;
        // Every device runs inside a single library session, so initialize appears exactly once in
        // the log.
        EXPECT_EQ(std::count(result.calls.begin(), result.calls.end(), kInit), 1) << "one session: " << row;
    }
}

TEST_F(CliTest, ADeviceThatFailsAScriptLineStopsOnlyItsOwnScript) {
    sim::SetDevices(3);
    // Device 0 runs both script lines first, making two writes, so the third write call is device
    // 1's first line.
    sim::FailAt("VNX_WriteASICRegister", 3);  // device 1's first line
    const std::string script = File("script.txt", "asic write 40 1\nasic write 41 2\n");
    const CliResult result = Vnxcam({"--devices", "all", "--json", "run", script});
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> lines;
    std::istringstream out(result.out);
    std::string found;
    std::getline(out, found);
    // With --json, the first output line lists the devices found, and each later line is one
    // object per device and script line.
    EXPECT_EQ(found, R"({"devices":[0,1,2],"simulated":true})");
    for (std::string line; std::getline(out, line);) {
        const auto object = nlohmann::json::parse(line);
        lines.push_back(std::to_string(object["device"].get<int>()) + ":" + std::to_string(object["line"].get<int>()) +
                        (object["ok"].get<bool>() ? " ok" : " failed"));
    }
    // Device 1 ran only its failing first line, and device 2 still ran both lines.
    EXPECT_EQ(lines, (std::vector<std::string>{"0:1 ok", "0:2 ok", "1:1 failed", "2:1 ok", "2:2 ok"}));
    EXPECT_EQ(sim::AsicRegister(1, 0x41), 0) << "device 1 stopped at its failing line";
    EXPECT_EQ(sim::AsicRegister(2, 0x41), 2);
    // The script path and line come first, then the device, then the command's message.
    EXPECT_EQ(result.err, script + ":1: device 1: asic write: writing register 0040 failed\n")
        << "no table with --json";
}

struct FoundCase {
    std::vector<std::string> arguments;
    int status;
    std::string found;               // the line that says what was found
    std::vector<std::string> rows;   // the table
    // Counts the ASIC register reads in the log, which is 0 when the run is stopped before any
    // command.
    int reads;                       // register reads made: none when nothing ran
};

// Index 1 refused once, as a module that does not answer: a gap, not the
// end of the bench; a count that --expect-devices does not allow runs
// nothing.
TEST_F(CliTest, DevicesAllCountsEveryIndexAndSaysWhatItFound) {
    // The second selection call, for index 1, is refused. Discovery still goes on to 2 and 3, and
    // index 1 becomes a gap row rather than a failure. With --expect-devices 4 the three devices
    // found do not match, so there is no table and no read.
    const std::vector<FoundCase> cases = {
        {{"--devices", "all", "asic", "read", "0"}, 0, "3 devices: 0, 2, 3", {"0 ok", "1 gap", "2 ok", "3 ok"}, 3},
        {{"--devices", "all", "--expect-devices", "3", "asic", "read", "0"},
         0,
         "3 devices: 0, 2, 3",
         {"0 ok", "1 gap", "2 ok", "3 ok"},
         3},
        {{"--devices", "all", "--expect-devices", "4", "asic", "read", "0"}, 1, "3 devices: 0, 2, 3", {}, 0},
    };
    for (const FoundCase& c : cases) {
        Restart();
        sim::SetDevices(4);
        sim::FailAt("VNX_SetDeviceIdx", 2);
        const CliResult result = Vnxcam(c.arguments);
        const std::string row = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, c.status) << row;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.found) << row;
        EXPECT_EQ(TableRows(result.err), c.rows) << row;
        EXPECT_EQ(std::count_if(result.calls.begin(), result.calls.end(),
                                [](const std::string& call) { return call.rfind("VNX_ReadASIC", 0) == 0; }),
                  c.reads)
            << row;
        // Only the rejected run must also explain that nothing was run because the count did not
        // match.
        if (c.status == 1) {
            EXPECT_NE(result.err.find("vnxcam: expected 4 devices, found 3 devices: 0, 2, 3; nothing was run\n"),
                      std::string::npos)
                << result.err;
        }
    }
}

TEST_F(CliTest, TheTableSaysWhatEachModuleWasWritten) {
    sim::SetDevices(2);
    // Both devices get the same 256-byte image, so both rows show the same CRC-32.
    const std::string image = File("image.bin", std::string(256, '\x5A'));
    // {D} in the backup path is replaced by each device's index, giving backup-0.bin and
    // backup-1.bin.
    const CliResult result = Vnxcam({"--devices", "0,1", "--yes", "--quiet", "flash", "write", image, "--backup",
                                     Path("backup-{D}.bin")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(TableRows(result.err, true),
              (std::vector<std::string>{"0 SIM100 01.00 ok  534C7266  " + Path("backup-0.bin"),
                                        "1 SIM100 01.01 ok  534C7266  " + Path("backup-1.bin")}));
}

// The lock another program holds, taken here as that program would.
class HeldDeviceTest : public CliTest {
protected:
    void Hold(std::uint16_t device) {
        // The state folder is created first so the lock file for the device can be made inside it.
        std::filesystem::create_directories(StateFolder());
        std::string text;
        m_held.push_back(std::make_unique<os::FileLock>());
        // The hold must be taken for the test to mean anything. The text from TryTake explains why
        // if it is not.
        ASSERT_EQ(m_held.back()->TryTake(vnxcam::DeviceLockPath(device), "vnxcam serve (process 1234)", text),
                  os::FileLock::Result::Held)
            << text;
    }
    // The locks stay held until the fixture is destroyed, so every Vnxcam run in the test sees the
    // device as in use.
    std::vector<std::unique_ptr<os::FileLock>> m_held;
};

// A held device is refused before any library call, including initialize, with the holder's
// description in the message. With --json the refusal also goes to standard output as an object
// for device 0 with ok false.
TEST_F(HeldDeviceTest, ADeviceInUseIsRefusedBeforeAnyLibraryCall) {
    sim::SetDevices(2);
    Hold(0);
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"info"}, "vnxcam: device 0 is in use by vnxcam serve (process 1234)\n"},
        {{"--device", "0", "asic", "read", "0"}, "vnxcam: device 0 is in use by vnxcam serve (process 1234)\n"},
        {{"--json", "info"},
         "vnxcam: device 0 is in use by vnxcam serve (process 1234)\n"},
    };
    for (const Case& c : cases) {
        const CliResult result = Vnxcam(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments.back();
        EXPECT_EQ(result.err, c.err);
        EXPECT_TRUE(result.calls.empty()) << c.arguments.back();
    }
    EXPECT_EQ(Vnxcam({"--json", "info"}).out,
              R"x({"device":0,"ok":false,"error":"device 0 is in use by vnxcam serve (process 1234)","simulated":true})x"
              "\n");
    // The lock is per device, so device 1 still runs.
    EXPECT_EQ(Vnxcam({"--device", "1", "info"}).status, 0) << "another device is free";
}

TEST_F(HeldDeviceTest, ABusyDeviceIsAFailedRowOfTheBench) {
    sim::SetDevices(3);
    Hold(1);
    // With --devices all, the held device becomes a failed row while the others run, and the exit
    // status becomes 1.
    const CliResult result = Vnxcam({"--devices", "all", "--quiet", "asic", "read", "0"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(TableRows(result.err), (std::vector<std::string>{"0 ok", "1 failed", "2 ok"}));
    EXPECT_EQ(result.err.substr(0, result.err.find(kTableHead)),
              "vnxcam: device 1 is in use by vnxcam serve (process 1234)\n");
    EXPECT_EQ(std::count(result.calls.begin(), result.calls.end(), "VNX_SetDeviceIdx(0x1) = 1"), 0)
        << "the held device is never selected";
}

// Each combination is a usage error: status 2, no library calls. Where the rest of the message
// depends on the value given, only its start is compared.
TEST_F(CliTest, BenchOptionsNeedTheirCompanions) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--jobs", "2", "info"}, "vnxcam: --jobs goes with --devices\n"},
        {{"--devices", "0,1", "--expect-devices", "2", "info"}, "vnxcam: --expect-devices goes with --devices all\n"},
        {{"--devices", "all", "--jobs", "0", "info"}, "vnxcam: --jobs: "},
        {{"--wait", "x", "info"}, "vnxcam: --wait: "},
    };
    for (const auto& [arguments, err] : cases) {
        const CliResult result = Vnxcam(arguments);
        EXPECT_EQ(result.status, 2) << err;
        EXPECT_EQ(result.err.substr(0, err.size()), err);
        EXPECT_TRUE(result.calls.empty());
    }
}

}  // namespace
