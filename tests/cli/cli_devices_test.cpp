// --devices: the command or the script once per device in one library
// session, a table at the end, and every device's own state.
#include "tests/cli/cli_fixture.h"

#include <nlohmann/json.hpp>

namespace {

// The table's rows without the seconds: "0 ok", "1 failed".
std::vector<std::string> TableRows(const std::string& err) {
    std::vector<std::string> rows;
    std::istringstream lines(err);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line == "device  result  seconds") {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        std::istringstream words(line);
        std::string device, result, seconds;
        words >> device >> result >> seconds;
        EXPECT_GE(std::stod(seconds), 0.0) << line;
        rows.push_back(device + " " + result);
    }
    return rows;
}

TEST_F(CliTest, AWriteOnDeviceOneIsNotSeenOnDeviceZero) {
    sim::SetDevices(3);
    EXPECT_EQ(Vnxcam({"--device", "1", "asic", "write", "40", "AB"}).status, 0);
    EXPECT_EQ(sim::AsicRegister(1, 0x40), 0xAB);
    EXPECT_EQ(sim::AsicRegister(0, 0x40), 0x00);
    const CliResult read = Vnxcam({"--devices", "all", "--quiet", "asic", "read", "40"});
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.out, "0040:   00, \r\n0040:   AB, \r\n0040:   00, \r\n");
    EXPECT_EQ(TableRows(read.err), (std::vector<std::string>{"0 ok", "1 ok", "2 ok"}));
    EXPECT_EQ(read.calls,
              Session({"VNX_SetDeviceIdx(0x0) = 1", "VNX_ReadASICRegister(0x40, [00]) = 1", "VNX_SetDeviceIdx(0x1) = 1",
                       "VNX_ReadASICRegister(0x40, [AB]) = 1", "VNX_SetDeviceIdx(0x2) = 1",
                       "VNX_ReadASICRegister(0x40, [00]) = 1", "VNX_SetDeviceIdx(0x3) = 0"}));
}

struct DevicesCase {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> rows;
    std::string errors;  // the lines before the table
};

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
        EXPECT_EQ(result.err.substr(0, result.err.find("device  result")), c.errors) << row;
        EXPECT_EQ(std::count(result.calls.begin(), result.calls.end(), kInit), 1) << "one session: " << row;
    }
}

TEST_F(CliTest, ADeviceThatFailsAScriptLineStopsOnlyItsOwnScript) {
    sim::SetDevices(3);
    sim::FailAt("VNX_WriteASICRegister", 3);  // device 1's first line
    const std::string script = File("script.txt", "asic write 40 1\nasic write 41 2\n");
    const CliResult result = Vnxcam({"--devices", "all", "--json", "run", script});
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> lines;
    std::istringstream out(result.out);
    for (std::string line; std::getline(out, line);) {
        const auto object = nlohmann::json::parse(line);
        lines.push_back(std::to_string(object["device"].get<int>()) + ":" + std::to_string(object["line"].get<int>()) +
                        (object["ok"].get<bool>() ? " ok" : " failed"));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"0:1 ok", "0:2 ok", "1:1 failed", "2:1 ok", "2:2 ok"}));
    EXPECT_EQ(sim::AsicRegister(1, 0x41), 0) << "device 1 stopped at its failing line";
    EXPECT_EQ(sim::AsicRegister(2, 0x41), 2);
    EXPECT_EQ(result.err, script + ":1: device 1: asic write: writing register 0040 failed\n")
        << "no table with --json";
}

}  // namespace
