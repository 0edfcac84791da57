// --json: one compact object per line, parsed back.
#include "tests/cli/cli_fixture.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

std::vector<json> Objects(const std::string& out) {
    std::vector<json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) objects.push_back(json::parse(line));
    return objects;
}

struct JsonCase {
    std::vector<std::string> arguments;
    int status;
    std::vector<json> objects;
};

TEST_F(CliTest, JsonObjectsParseBack) {
    const std::string script = File("script.txt", "asic read 2 2\nasic write 1 7\n");
    const std::vector<JsonCase> cases = {
        {{"--json", "info"},
         0,
         {{{"device", nullptr},
           {"ok", true},
           {"ic_type", "SIM100"},
           {"release", "01.00"},
           {"vid", 0x1209},
           {"pid", 1},
           {"flash_size", 65536}}}},
        {{"--device", "0", "asic", "read", "0", "2", "--json"},
         0,
         {{{"device", 0}, {"ok", true}, {"address", 0}, {"bytes", {0x56, 0x58}}}}},
        {{"--json", "asic", "read", "0", "--expect", "57"},
         1,
         {{{"device", nullptr},
           {"ok", false},
           {"error", "asic read: not as expected: 0000: read 56, expected 57"},
           {"address", 0},
           {"bytes", {0x56}}}}},
        {{"--json", "flash", "size"}, 0, {{{"device", nullptr}, {"ok", true}, {"flash_size", 65536}}}},
        {{"--json", "flash", "size", "100"}, 0, {{{"device", nullptr}, {"ok", true}, {"flash_size", 100}}}},
        {{"--json", "asic", "write", "10", "1"}, 0, {{{"device", nullptr}, {"ok", true}}}},
        {{"--json", "asic", "read", "zz"},
         2,
         {{{"device", nullptr}, {"ok", false}, {"error", "vnxcam: ADDR: 'zz' is not a hexadecimal number"}}}},
        {{"--json", "run", script},
         1,
         {{{"device", nullptr}, {"line", 1}, {"ok", true}, {"address", 2}, {"bytes", {1, 0}}},
          {{"device", nullptr}, {"line", 2}, {"ok", false}, {"error", "asic write: writing register 0001 failed"}}}},
    };
    for (const JsonCase& c : cases) {
        Restart();
        const CliResult result = Vnxcam(c.arguments);
        const std::string row = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, c.status) << row;
        EXPECT_EQ(Objects(result.out), c.objects) << row;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(nlohmann::ordered_json::parse(line).dump(), line) << "compact, in this order: " << row;
    }
}

}  // namespace
