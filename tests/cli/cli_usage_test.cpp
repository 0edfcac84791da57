// Bad usage and bad input: exit status 2, one line naming what is wrong, and
// nothing sent to the library.
#include "tests/cli/cli_fixture.h"

#include "cli/files/dump_input.h"
#include "cli/parsing/script_words.h"
#include "cli/commands/usage_error.h"

namespace {

// One refusal to check: the words handed to Vnxcam and the single error line they must produce. An
// empty argument list stands for running with no command.
struct UsageCase {
    std::vector<std::string> arguments;
    // Compared with the prefix and "\n" added back, so the error must be exactly one line with
    // nothing before or after it.
    std::string message;  // the line on standard error, without "vnxcam: " and the line end
};

// Runs every row through the command line and requires the same refusal each time: status 2,
// exactly one "vnxcam: " line on standard error, nothing on standard output and no recorded
// library calls.
TEST_F(CliTest, BadInputIsRefusedBeforeAnyLibraryCall) {
    const std::string badFile = File("bad.txt", "0010: 01 02\n0020 1FF\n");
    // Only a comment and a blank line, so parsing succeeds but yields no blocks; the command
    // itself then refuses it with "holds no bytes".
    const std::string emptyFile = File("empty.txt", "# nothing\n\n");
    const std::string nearEnd = File("near_end.txt", "FFFE: 01 02 03\n");
    // Ranges depend on context: an asic read from FFF0 allows at most 16 bytes (FFF0 to FFFF), and
    // an i2c read with --param 1 from F8 allows 8. The embedded-NUL row splits its literal so "\0"
    // is not read together with the following "2", and passes the length 7 because a NUL would end
    // a C string. In the bytes row, the valid two-byte UTF-8 sequence C3 A9 is echoed raw, while
    // the lone FF, the C2 9B control character and the truncated E2 82 are shown as \x escapes.
    const std::vector<UsageCase> cases = {
        {{}, "a command is needed: info, asic, sensor, i2c, flash, run, serve, script-from-trace or library"},
        {{"asic"}, "asic: read or write"},
        {{"i2c", "--quiet"}, "i2c: config, read, write or scan"},
        {{"frobnicate"},
         "'frobnicate' is not a command: info, asic, sensor, i2c, flash, run, serve, script-from-trace or library"},
        {{"asci", "read", "0"},
         "'asci' is not a command: info, asic, sensor, i2c, flash, run, serve, script-from-trace or library"},
        {{"asic", "raed", "0"}, "asic: 'raed' is not a command: read or write"},
        {{"asic", "read", "0", "1", "2", "3 4"}, "The following arguments were not expected: 2 3 4"},
        {{"info", "extra", "words"}, "The following arguments were not expected: extra words"},
        // What the parser finds comes before a bad value, the global options before the command's.
        {{"flash", "protect", "maybe", "extra"}, "The following argument was not expected: extra"},
        {{"i2c", "config", "1ff"}, "PARAM is required"},
        {{"--device", "99999", "flash", "protect", "maybe"}, "--device: 99999 is out of range (0 to 65535)"},
        {{"asic", "read"}, "ADDR is required"},
        {{"asic", "read", "zz"}, "ADDR: 'zz' is not a hexadecimal number"},
        {{"asic", "read", "0x"}, "ADDR: '0x' is not a hexadecimal number"},
        {{"asic", "read", "1 2"}, "ADDR: '1 2' is not a hexadecimal number"},
        {{"asic", "read",
          std::string("1\0"
                      "2\x1B[2J",
                      7)},
         "ADDR: '1\\x002\\x1B[2J' is not a hexadecimal number"},
        {{"asic", "read", "\xFF\xC3\xA9\xC2\x9B\xE2\x82"},
         "ADDR: '\\xFF\xC3\xA9\\xC2\\x9B\\xE2\\x82' is not a hexadecimal number"},
        {{"asic", "read", "10000"}, "ADDR: 10000 is out of range (0 to FFFF)"},
        {{"asic", "read", "0", "0"}, "COUNT: 0 is out of range (1 to 65536)"},
        {{"asic", "read", "0", "x"}, "COUNT: 'x' is not a number"},
        {{"asic", "read", "0", "1a"}, "COUNT: '1a' is not a number"},
        {{"asic", "read", "fff0", "17"}, "COUNT: 17 is out of range (1 to 16)"},
        {{"sensor", "read", "0", "0x10001"}, "COUNT: 0x10001 is out of range (1 to 65536)"},
        {{"asic", "read", "0", "3", "--expect", "1", "2"}, "--expect: takes exactly COUNT (3) bytes, not 2"},
        {{"asic", "read", "0", "--expect", "100"}, "--expect: 100 is out of range (0 to FF)"},
        {{"info", "--expect", "SIM100", "01.00"},
         "--expect: takes the IC type, release, VID, PID and flash size, not 2 fields"},
        {{"info", "--expect", "SIM100", "1.0", "1209", "1", "65536"},
         "--expect: the release '1.0' is not of the form 01.00"},
        {{"info", "--expect", "SIM100", "01.00", "1209", "10000", "65536"},
         "--expect: PID: 10000 is out of range (0 to FFFF)"},
        {{"info", "--expect", "SIM100", "01.00", "1209", "1", "0"},
         "--expect: flash size: 0 is out of range (1 to 2147483647)"},
        {{"asic", "write", "10"}, "asic write: needs at least one BYTE after ADDR"},
        {{"asic", "write"}, "asic write: needs ADDR and BYTEs, or --from FILE"},
        {{"asic", "write", "10", "1ff"}, "BYTE: 1ff is out of range (0 to FF)"},
        {{"asic", "write", "10", "-1"}, "BYTE: '-1' is not a hexadecimal number"},
        {{"asic", "write", "ffff", "1", "2"}, "BYTE: 2 bytes from FFFF run past the last register, FFFF"},
        {{"sensor", "write", "10", "1", "--from", badFile},
         "sensor write: give either ADDR and BYTEs or --from, not both"},
        {{"asic", "write", "--from", badFile}, badFile + ":2: byte: 1FF is out of range (0 to FF)"},
        {{"asic", "write", "--from", emptyFile}, emptyFile + ": holds no bytes"},
        {{"asic", "write", "--from", nearEnd}, nearEnd + ":1: 3 bytes from FFFE run past the last register, FFFF"},
        {{"asic", "write", "--from", Path("missing.txt")},
         Path("missing.txt") + ": cannot be read: No such file or directory"},
        {{"i2c", "read", "0"},
         "i2c read: needs --slave and --param (the library keeps no I2C configuration from one vnxcam to the next)"},
        {{"i2c", "write", "0", "1"},
         "i2c write: needs --slave and --param (the library keeps no I2C configuration from one vnxcam to the next)"},
        {{"i2c", "read", "--slave", "a0", "0"}, "i2c read: --slave and --param go together"},
        {{"i2c", "read", "--param", "1", "0"}, "i2c read: --slave and --param go together"},
        {{"i2c", "read", "--slave", "10000", "--param", "1", "0"}, "--slave: 10000 is out of range (0 to FF)"},
        {{"i2c", "read", "--slave", "10000", "--param", "1", "0", "--any-slave"},
         "--slave: 10000 is out of range (0 to FFFF)"},
        {{"i2c", "read", "--slave", "FFFF", "--param", "1", "0"},
         "--slave: FFFF is above FF: vnxcam takes the 8-bit bus address (the 7-bit address shifted left); give "
         "--any-slave to pass any 16-bit value to the library"},
        {{"i2c", "config", "1FF", "1"},
         "SLAVE: 1FF is above FF: vnxcam takes the 8-bit bus address (the 7-bit address shifted left); give "
         "--any-slave to pass any 16-bit value to the library"},
        {{"i2c", "scan", "--first", "80", "-y"}, "--first: 80 is out of range (0 to 7F)"},
        {{"i2c", "scan", "--first", "50", "--last", "4F", "-y"}, "--last: 4F comes before --first, 50"},
        {{"i2c", "read", "--slave", "a0", "--param", "1", "0", "257"}, "COUNT: 257 is out of range (1 to 256)"},
        {{"i2c", "read", "--slave", "a0", "--param", "1", "110"}, "REG: 110 is out of range (0 to FF)"},
        {{"i2c", "write", "--slave", "a0", "--param", "0", "100", "1"}, "REG: 100 is out of range (0 to FF)"},
        {{"i2c", "read", "--slave", "a0", "--param", "1", "F8", "9"}, "COUNT: 9 is out of range (1 to 8)"},
        {{"i2c", "read", "--slave", "6c", "--param", "2", "FFF8", "32"}, "COUNT: 32 is out of range (1 to 8)"},
        {{"i2c", "write", "--slave", "a0", "--param", "1", "FF", "1", "2"},
         "BYTE: 2 bytes from FF run past the last register, FF"},
        {{"i2c", "write", "--slave", "6c", "--param", "2", "--from", nearEnd},
         nearEnd + ":1: 3 bytes from FFFE run past the last register, FFFF"},
        {{"i2c", "config", "a0"}, "PARAM is required"},
        {{"i2c", "config", "a0", "g"}, "PARAM: 'g' is not a hexadecimal number"},
        {{"flash", "size", "0"}, "SIZE: 0 is out of range (1 to 2147483647)"},
        {{"flash", "size", "-5"}, "SIZE: '-5' is not a number"},
        {{"flash", "protect", "maybe"}, "STATE: 'maybe' is neither on nor off"},
        {{"flash", "size", "8192", "--expect", "8192"},
         "flash size: SIZE sets the size and --expect checks the size read; give one"},
        {{"flash", "erase", "--raw", "--no-backup", "--yes"},
         "flash erase: --raw makes no backup; leave out --backup and --no-backup"},
        {{"flash", "erase", "--raw"}, "Erase the whole flash of the camera? Give --yes to confirm."},
        {{"script-from-trace", "rec.txt", "--delays-over", "-1"}, "--delays-over: '-1' is not a number"},
        {{"flash", "erase"}, "Erase the whole flash of the camera? Give --yes to confirm."},
        {{"--device", "2", "flash", "erase"}, "Erase the whole flash of device 2? Give --yes to confirm."},
        {{"--device", "x", "info"}, "--device: 'x' is not a number"},
        {{"--device", "65536", "info"}, "--device: 65536 is out of range (0 to 65535)"},
        {{"--device", "1", "--devices", "all", "info"}, "--device and --devices exclude each other"},
        {{"--devices", "0,0", "info"}, "--devices: device 0 is listed twice"},
        {{"--devices", "3-1", "info"}, "--devices: 1 is out of range (3 to 65535)"},
        {{"--devices", "0,", "info"}, "--devices: '' is not a number"},
        {{"--devices", "some", "info"}, "--devices: 'some' is not a number"},
        {{"run"}, "SCRIPT is required"},
        {{"run", Path("missing.txt")}, Path("missing.txt") + ": cannot be read: No such file or directory"},
        {{"asic", "write", "20", "1", "2", "3", "--mask", "F0", "0F"},
         "--mask: takes one BYTE, or one per BYTE (3), not 2"},
        {{"asic", "write", "--from", File("one.txt", "10: 1 2\n"), "--mask", "F0", "0F"},
         "--mask: with --from it takes one BYTE, not 2"},
        {{"asic", "write", "20", "1", "--mask", "1FF"}, "--mask: 1FF is out of range (0 to FF)"},
        {{"i2c", "write", "--slave", "a0", "--param", "1", "0", "1", "--page", "12"},
         "--page: 12 is not a power of two from 1 to 256"},
        {{"i2c", "write", "--slave", "a0", "--param", "1", "0", "1", "--page", "512"},
         "--page: 512 is out of range (1 to 256)"},
        {{"i2c", "write", "--slave", "a0", "--param", "1", "0", "1", "--write-time", "1001"},
         "--write-time: 1001 is out of range (0 to 1000)"},
        {{"asic", "write", "20", "1", "--page", "8"}, "The following argument was not expected: --page"},
        {{"i2c", "scan", "--slave", "a0"}, "The following arguments were not expected: --slave a0"},
        {{"delay", "10"}, "'delay' is not a command: info, asic, sensor, i2c, flash, run, serve, script-from-trace or library"},
    };
    for (const UsageCase& c : cases) {
        // Called before each row so that output and calls recorded for one row are not checked
        // against the next.
        Restart();
        const CliResult result = Vnxcam(c.arguments);
        // Printed after every failed expectation so a failure shows which argument list caused it.
        const std::string row = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, 2) << row;
        EXPECT_EQ(result.err, "vnxcam: " + c.message + "\n") << row;
        EXPECT_EQ(result.out, "") << row;
        // An empty call list shows the refusal happened during parsing and checking, before
        // anything reached the library.
        EXPECT_TRUE(result.calls.empty()) << row;
    }
}

// One dump text and either the message ParseDumpInput must throw or the blocks it must return.
struct DumpInputCase {
    std::string text;
    // When this is empty, parsing must succeed and give exactly the blocks below. Otherwise it
    // must throw InputError with this text, which includes the "f:" name and line prefix.
    std::string error;  // empty: the blocks below
    // Each block holds its start address, its bytes in order, and the number of the line it came
    // from. For example, "0110: 10" on the second line gives {0x110, {0x10}, 2}. Blocks from
    // separate lines stay separate even when their addresses are contiguous.
    std::vector<vnxcam::Block> blocks;
};

TEST(DumpInput, ReadsDumpTextAndRegisterTables) {
    const std::vector<DumpInputCase> cases = {
        {"001F:   5A, \r\n", "", {{0x1F, {0x5A}, 1}}},
        {"0100:   00, 01, 02, 03, 04, 05, 06, 07, 08, 09, 0A, 0B, 0C, 0D, 0E, 0F, \r\n0110:   10, \r\n",
         "",
         {{0x100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1}, {0x110, {0x10}, 2}}},
        {"3100: 7E", "", {{0x3100, {0x7E}, 1}}},
        {"0x10 0x1,2 ,3,\t4", "", {{0x10, {1, 2, 3, 4}, 1}}},
        {"10:1 2", "", {{0x10, {1, 2}, 1}}},
        {"  # comment\n;another\n\n\t\n20 1", "", {{0x20, {1}, 5}}},
        {"", "", {}},
        {"10", "f:1: a line without bytes", {}},
        {"10:", "f:1: a line without bytes", {}},
        {"10: ,1", "f:1: a comma without a byte before it", {}},
        {"10: 1,,2", "f:1: a comma without a byte before it", {}},
        {"10: 1 # note", "f:1: byte: '#' is not a hexadecimal number", {}},
        {"10: 100", "f:1: byte: 100 is out of range (0 to FF)", {}},
        {"10: 1:2", "f:1: unexpected ':'", {}},
        {"10000: 1", "f:1: address: 10000 is out of range (0 to FFFF)", {}},
        {": 1", "f:1: a line must begin with an address", {}},
        {"1 2\n\n10 0 1 2 3 4 5 6 7 8 9 a b c d e f 10", "f:3: more than 16 bytes on one line", {}},
        {"10: 1\nxyz 1", "f:2: address: 'xyz' is not a hexadecimal number", {}},
    };
    for (const DumpInputCase& c : cases) {
        try {
            // The name "f" is the prefix of every error message. A case expecting an error that
            // parses without throwing fails at the check on c.error.
            const auto blocks = vnxcam::ParseDumpInput("f", c.text);
            EXPECT_EQ(c.error, "") << c.text;
            EXPECT_EQ(blocks, c.blocks) << c.text;
        } catch (const vnxcam::InputError& error) {
            // Only InputError is caught here. A row expecting success that throws anyway fails
            // because what() is not empty, and any other exception type escapes and fails the
            // whole test.
            EXPECT_EQ(error.what(), c.error) << c.text;
        }
    }
}

// Script lines are split at blanks, tabs and carriage returns. Double quotes group words and are
// removed, and a backslash stays a literal character, so Windows paths pass through unchanged.
TEST(ScriptWords, SplitAtBlanksWithQuotesAndPlainBackslashes) {
    using Words = std::vector<std::string>;
    // Each line is paired with the exact words it must split into. The quoted cases show that
    // quoted and unquoted pieces next to each other join into one word, that "" yields an empty
    // word rather than none, and that a # outside quotes ends the line.
    const std::vector<std::pair<std::string, Words>> cases = {
        {"asic read 0 4", {"asic", "read", "0", "4"}},
        {"  asic\tread   0\r", {"asic", "read", "0"}},
        {R"(asic write --from "C:\My Files\regs.txt")", {"asic", "write", "--from", R"(C:\My Files\regs.txt)"}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"(x "")", {"x", ""}},
        {"info # the identity", {"info"}},
        {"# only a comment", {}},
        {"", {}},
    };
    for (const auto& [line, words] : cases) EXPECT_EQ(vnxcam::SplitScriptLine(line), words) << line;
    // A quote left open at the end of the line is refused as a usage error rather than taken as
    // running to the end of the line.
    EXPECT_THROW(vnxcam::SplitScriptLine(R"(asic write --from "C:\x)"), vnxcam::UsageError);
}

}  // namespace
