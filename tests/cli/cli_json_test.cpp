// --json: one compact object per line, parsed back.
#include "tests/cli/cli_fixture.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The objects without the mark that the built-in simulator answered: last
// on every line once the library is loaded (a usage error or a dry run
// loads none), else on none.
std::vector<json> Objects(const std::string& out, bool loaded) {
    // Every line of the output becomes one object, in order; a line that is not valid JSON makes
    // json::parse throw, and that fails the test.
    std::vector<json> objects;
    std::istringstream lines(out);
    // Matching the raw text instead of the parsed key also proves that the key comes last and that
    // true is written without spaces.
    const std::string mark = R"(,"simulated":true})";
    for (std::string line; std::getline(lines, line);) {
        // The strict size test keeps a line that is nothing but the mark from counting; compare
        // then checks only the line's tail.
        const bool marked = line.size() > mark.size() && line.compare(line.size() - mark.size(), mark.size(), mark) == 0;
        EXPECT_EQ(marked, loaded) << line;
        objects.push_back(json::parse(line));
        // Removing the key lets the expected objects leave it out; on an unmarked line erase finds
        // no such key and changes nothing.
        objects.back().erase("simulated");
    }
    return objects;
}

struct JsonCase {
    std::vector<std::string> arguments;
    int status;
    std::vector<json> objects;
    // Each name is handed to sim::Fail before the run; with VNX_UnInitialize, for example, a
    // successful 'flash size' gains a second, failing object and status 1.
    std::vector<std::string> failing = {};  // library functions made to fail
};

TEST_F(CliTest, JsonObjectsParseBack) {
    const std::string script = File("script.txt", "asic read 2 2\nasic write 1 7\n");
    const std::string image = File("image.bin", std::string(100, '\x5A'));
    // The CRC-32 that both the dry run and the real write report for the 100-byte image.
    const std::uint32_t crc = 0x9748744C;
    // Statuses: 0 for success, 1 for a failing or mismatching device operation, 2 for a refused
    // command line or script. A path holding the byte FF must come back as valid UTF-8, or its
    // line would not parse.
    const std::vector<JsonCase> cases = {
        {{"--json", "info"},
         0,
         {{{"device", nullptr},
           {"ok", true},
           {"ic_type", "SIM100"},
           {"release", "01.00"},
           {"vid", 0x1209},
           {"pid", 1},
           {"flash_size", 65536},
}}},
        {{"--device", "0", "asic", "read", "0", "2", "--json"},
         0,
         {{{"device", 0}, {"ok", true}, {"address", 0}, {"bytes", {0x56, 0x58}}}}},
        {{"--json", "asic", "read", "0", "3", "--expect", "57", "58", "0"},
         1,
         {{{"device", nullptr},
           {"ok", false},
           {"error", "asic read: not as expected: 0000: read 56, expected 57; 0002: read 01, expected 00"},
           {"address", 0},
           {"bytes", {0x56, 0x58, 0x01}},
           {"mismatches",
            {{{"address", 0}, {"read", 0x56}, {"expected", 0x57}}, {{"address", 2}, {"read", 1}, {"expected", 0}}}}}}},
        {{"--json", "info", "--expect", "SIM100", "01.00", "1208", "1", "65536"},
         1,
         {{{"device", nullptr},
           {"ok", false},
           {"error", "info: not as expected: VID 1209, expected 1208"},
           {"ic_type", "SIM100"},
           {"release", "01.00"},
           {"vid", 0x1209},
           {"pid", 1},
           {"flash_size", 65536},
            {"mismatches", {{{"field", "vid"}, {"read", 0x1209}, {"expected", 0x1208}}}}}}},
        {{"--json", "--device", "5", "info"},
         1,
         {{{"device", 5}, {"ok", false}, {"error", "the library refused device 5"}}}},
        {{"--json", "run", File("device.txt", "device 5\n")},
         1,
         {{{"device", 5}, {"line", 1}, {"ok", false}, {"error", "device: the library refused device 5"}}}},
        {{"--json", "flash", "size"},
         1,
         {{{"device", nullptr}, {"ok", true}, {"flash_size", 65536}},
          {{"device", nullptr}, {"ok", false}, {"error", "the camera library did not uninitialize"}}},
         {"VNX_UnInitialize"}},
        {{"--json", "flash", "write", image, "--at", "1000", "--dry-run"},
         0,
         {{{"device", nullptr},
           {"ok", true},
           {"address", 0x1000},
           {"length", 100},
           {"crc32", crc},
           {"erase", false},
           {"blocks", 2},
           {"calls", 1 + 128 + 2 + 2 + 1},
           {"bytes_to_write", 128}}}},
        {{"--json", "flash", "write", image, "--backup", Path("bk\xFF.bin"), "--yes"},
         0,
         {{{"device", nullptr},
           {"ok", true},
           {"address", 0},
           {"length", 100},
           {"crc32", crc},
           {"erased", false},
           {"backup", Path("bk\xEF\xBF\xBD.bin")},
           {"first_difference", nullptr},
           {"differing_bytes", 0}}}},
        {{"--json", "asic", "read", "\xFF\x1B"},
         2,
         {{{"device", nullptr}, {"ok", false}, {"error", "ADDR: '\\xFF\\x1B' is not a hexadecimal number"}}}},
        {{"--json", "run", script, "--dry-run"},
         0,
         {{{"device", nullptr}, {"line", 2}, {"ok", true}, {"calls", {"VNX_WriteASICRegister(0x1, 0x7)"}}},
          {{"device", nullptr}, {"ok", true}, {"commands", 2}}}},
        {{"--json", "asic", "write", "--from", File("junk.txt", "10: 1 \xFF\n")},
         2,
         {{{"device", nullptr},
           {"ok", false},
           {"error", Path("junk.txt") + ":1: byte: '\\xFF' is not a hexadecimal number"}}}},
        {{"--json", "run", File("bad.txt", "info\nasic read zz\n")},
         2,
         {{{"device", nullptr},
           {"line", 2},
           {"ok", false},
           {"error", Path("bad.txt") + ":2: ADDR: 'zz' is not a hexadecimal number"}}}},
        {{"--json", "flash", "size"}, 0, {{{"device", nullptr}, {"ok", true}, {"flash_size", 65536}}}},
        {{"--json", "flash", "size", "100"}, 0, {{{"device", nullptr}, {"ok", true}, {"flash_size", 100}}}},
        {{"--json", "asic", "write", "10", "1"}, 0, {{{"device", nullptr}, {"ok", true}}}},
        {{"--json", "asic", "read", "zz"},
         2,
         {{{"device", nullptr}, {"ok", false}, {"error", "ADDR: 'zz' is not a hexadecimal number"}}}},
        {{"--json", "run", script},
         1,
         {{{"device", nullptr}, {"line", 1}, {"ok", true}, {"address", 2}, {"bytes", {1, 0}}},
          {{"device", nullptr}, {"line", 2}, {"ok", false}, {"error", "asic write: writing register 0001 failed"}}}},
    };
    for (const JsonCase& c : cases) {
        // The failures are set after Restart, so they apply to this case's run alone; the two
        // plain 'flash size' rows differ only in that list.
        Restart();
        for (const std::string& function : c.failing) sim::Fail(function);
        const CliResult result = Vnxcam(c.arguments);
        const std::string row = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, c.status) << row;
        // Only a script's dry run is taken as unloaded; the flash write dry run is expected to
        // carry the mark like any loaded run.
        const bool scriptDryRun = c.arguments[1] == "run" && c.arguments.back() == "--dry-run";
        // Status 2 means the arguments were refused before the library was loaded, so no line is
        // marked.
        const bool loaded = c.status != 2 && !scriptDryRun;
        EXPECT_EQ(Objects(result.out, loaded), c.objects) << row;
        std::istringstream lines(result.out);
        // nlohmann::json compares objects without regard to key order, so this second pass checks
        // the text itself. An ordered parse keeps the line's key order, and its compact dump
        // equals the line only when there is no whitespace and every value is written the way dump
        // writes it.
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(nlohmann::ordered_json::parse(line).dump(), line) << "compact, in this order: " << row;
    }
}

}  // namespace
