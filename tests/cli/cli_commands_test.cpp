// Every vnxcam command: what it prints and the library calls it makes, on
// success and when the library fails.
#include "tests/cli/cli_fixture.h"

namespace {

// One row of the command table: the command line, the library functions made to fail or given a
// forced result before the run, and the exit status, standard output, standard error and library
// call log expected after it.
struct CommandCase {
    std::vector<std::string> arguments;
    std::vector<std::string> failing;  // library functions made to fail
    // Exit status of the run: 0 on success, 1 when a library call fails or an --expect check does
    // not match, 2 when flash poke is given without --yes.
    int status;
    std::string out;
    std::string err;
    // The library calls in the order they were made, each written as name(arguments) = result,
    // with bytes read shown in brackets.
    std::vector<std::string> calls;
    // The default of an empty list lets most rows leave this field out.
    std::vector<std::pair<std::string, std::int64_t>> forced = {};  // library functions with a forced result
};

// Each row runs against a fresh simulator. Addresses are read as hex with or without 0x, and
// counts and sizes as decimal: "flash size 70000" passes 0x11170, and "i2c read ... 0 10" reads 10
// bytes in calls of 8 and 2. When --expect does not match, the row still prints what was read and
// then exits with 1.
TEST_F(CliTest, EachCommandPrintsItsResultAndMakesItsCalls) {
    // The erase rows show write protection switched off, the erase, then protection switched back
    // on, and the switch back on is tried even after a failed erase or a refused switch off. A
    // short flash read gives only a warning and status 0, while a short poke write counts as a
    // failure.
    const std::vector<CommandCase> cases = {
        {{"info"},
         {},
         0,
         "IC type: SIM100\r\nRelease: 01.00\r\nVID: 1209\r\nPID: 0001\r\nFlash size: 65536\r\n",
         "",
         Session({"VNX_GetICType([53 49 4D 31 30 30 00]) = 1", "VNX_GetBcdDevice(0x100) = 1",
                  "VNX_GetPIDVID(0x1209, 0x1) = 1", "VNX_GetFlashSize() = 65536"})},
        {{"asic", "read", "0", "2"},
         {},
         0,
         "0000:   56, 58, \r\n",
         "",
         Session({"VNX_ReadASICRegister(0x0, [56]) = 1", "VNX_ReadASICRegister(0x1, [58]) = 1"})},
        {{"asic", "read", "0x2", "2", "--expect", "1", "0x00"},
         {},
         0,
         "0002:   01, 00, \r\n",
         "",
         Session({"VNX_ReadASICRegister(0x2, [01]) = 1", "VNX_ReadASICRegister(0x3, [00]) = 1"})},
        {{"asic", "read", "0", "2", "--expect", "56", "59"},
         {},
         1,
         "0000:   56, 58, \r\n",
         "vnxcam: asic read: not as expected: 0001: read 58, expected 59\n",
         Session({"VNX_ReadASICRegister(0x0, [56]) = 1", "VNX_ReadASICRegister(0x1, [58]) = 1"})},
        {{"asic", "read", "fffe", "2"},
         {},
         0,
         "FFFE:   00, 00, \r\n",
         "",
         Session({"VNX_ReadASICRegister(0xFFFE, [00]) = 1", "VNX_ReadASICRegister(0xFFFF, [00]) = 1"})},
        {{"asic", "write", "10", "1", "a2"},
         {},
         0,
         "",
         "asic write: wrote 2 bytes\n",
         Session({"VNX_WriteASICRegister(0x10, 0x1) = 1", "VNX_WriteASICRegister(0x11, 0xA2) = 1"})},
        {{"--quiet", "asic", "write", "10", "1"}, {}, 0, "", "", Session({"VNX_WriteASICRegister(0x10, 0x1) = 1"})},
        {{"--quiet", "asic", "write", "--from",
          File("bom.txt",
               "\xEF\xBB\xBF"
               "10: 1\n")},
         {},
         0,
         "",
         "",
         Session({"VNX_WriteASICRegister(0x10, 0x1) = 1"})},
        {{"asic", "write", "1", "7"},
         {},
         1,
         "",
         "vnxcam: asic write: writing register 0001 failed\n",
         Session({"VNX_WriteASICRegister(0x1, 0x7) = 0"})},
        {{"sensor", "read", "300A", "2"},
         {},
         0,
         "300A:   56, 40, \r\n",
         "",
         Session({"VNX_ReadSensorRegister(0x300A, 0x56, 0x1) = 1", "VNX_ReadSensorRegister(0x300B, 0x40, 0x1) = 1"})},
        {{"sensor", "write", "3100", "7E"},
         {},
         0,
         "",
         "sensor write: wrote 1 byte\n",
         Session({"VNX_WriteSensorRegister(0x3100, 0x7E, 0x1) = 1"})},
        {{"i2c", "config", "A0", "1"},
         {},
         0,
         "",
         "i2c config: slave A0, parameter 1\n",
         Session({"VNX_ProcConfigureI2C(0xA0, 0x1) = 1"})},
        {{"i2c", "read", "--slave", "A0", "--param", "1", "0", "10"},
         {},
         0,
         "0000:   FF, FF, FF, FF, FF, FF, FF, FF, FF, FF, \r\n",
         "",
         Session({"VNX_ProcConfigureI2C(0xA0, 0x1) = 1", "VNX_ProcReadFromI2C(0x0, 0x8, [FF FF FF FF FF FF FF FF]) = 1",
                  "VNX_ProcReadFromI2C(0x8, 0x2, [FF FF]) = 1"})},
        {{"i2c", "read", "--slave", "6C", "--param", "2", "300A"},
         {},
         0,
         "300A:   56, 40, 00, 00, 00, 00, 00, 00, \r\n",
         "",
         Session({"VNX_ProcConfigureI2C(0x6C, 0x2) = 1",
                  "VNX_ProcReadFromI2C(0x300A, 0x8, [56 40 00 00 00 00 00 00]) = 1"})},
        {{"i2c", "write", "--slave", "a0", "--param", "1", "4", "1", "2", "3"},
         {},
         0,
         "",
         "i2c write: wrote 3 bytes\n",
         Session({"VNX_ProcConfigureI2C(0xA0, 0x1) = 1", "VNX_ProcWriteToI2C(0x4, 0x3, [01 02 03]) = 1"})},
        {{"i2c", "write", "--slave", "42", "--param", "1", "4", "1"},
         {},
         1,
         "",
         "vnxcam: i2c write: writing I2C register 0004 of slave 42 failed\n",
         Session({"VNX_ProcConfigureI2C(0x42, 0x1) = 1", "VNX_ProcWriteToI2C(0x4, 0x1, [01]) = 0"})},
        {{"i2c", "read", "--slave", "a0", "--param", "3", "0"},
         {},
         1,
         "",
         "vnxcam: i2c read: the library refused the I2C configuration (slave A0, parameter 3)\n",
         Session({"VNX_ProcConfigureI2C(0xA0, 0x3) = 0"})},
        {{"flash", "size"}, {}, 0, "Flash size: 65536\r\n", "", Session({"VNX_GetFlashSize() = 65536"})},
        {{"flash", "size", "0x1000"},
         {},
         0,
         "",
         "flash size: set to 4096 bytes\n",
         Session({"VNX_SetFlashSize(0x1000) = 1"})},
        {{"flash", "size", "70000"},
         {},
         1,
         "",
         "vnxcam: flash size: the library refused the size 70000\n",
         Session({"VNX_SetFlashSize(0x11170) = 0"})},
        {{"flash", "protect", "off"},
         {},
         0,
         "",
         "flash protect: write protection off\n",
         Session({"VNX_SetWriteProtect(0x0) = 1"})},
        {{"flash", "erase", "--yes", "--no-backup"},
         {},
         0,
         "",
         "flash erase: erased\n",
         Session({"VNX_SetWriteProtect(0x0) = 1", "VNX_EraseAll() = 1", "VNX_SetWriteProtect(0x1) = 1"})},
        {{"--yes", "flash", "erase", "--no-backup"},
         {"VNX_EraseAll"},
         1,
         "",
         "vnxcam: flash erase: the erase failed\n",
         Session({"VNX_SetWriteProtect(0x0) = 1", "VNX_EraseAll() = 0", "VNX_SetWriteProtect(0x1) = 1"})},
        {{"--yes", "flash", "erase", "--no-backup"},
         {"VNX_SetWriteProtect"},
         1,
         "",
         "vnxcam: flash erase: the library refused to switch the write protection off; nothing was erased; switching "
         "the write protection back on failed\n",
         Session({"VNX_SetWriteProtect(0x0) = 0", "VNX_SetWriteProtect(0x1) = 0"})},
        {{"--device", "0", "asic", "read", "0"},
         {},
         0,
         "0000:   56, \r\n",
         "",
         Session({"VNX_SetDeviceIdx(0x0) = 1", "VNX_ReadASICRegister(0x0, [56]) = 1"})},
        {{"--device", "3", "asic", "read", "0"},
         {},
         1,
         "",
         "vnxcam: the library refused device 3\n",
         Session({"VNX_SetDeviceIdx(0x3) = 0"})},
        {{"info"},
         {"VNX_GetBcdDevice"},
         1,
         "",
         "vnxcam: info: reading the device release failed\n",
         Session({"VNX_GetICType([53 49 4D 31 30 30 00]) = 1", "VNX_GetBcdDevice(?) = 0"})},
        {{"asic", "read", "0", "3"},
         {"VNX_ReadASICRegister"},
         1,
         "",
         "vnxcam: asic read: reading register 0000 failed\n",
         Session({"VNX_ReadASICRegister(0x0, []) = 0"})},
        {{"asic", "read", "0"},
         {"VNX_Initialize"},
         1,
         "",
         "vnxcam: the camera library did not initialize\n",
         {"VNX_Initialize() = 0", kUninit}},
        {{"asic", "read", "0"},
         {"VNX_UnInitialize"},
         1,
         "0000:   56, \r\n",
         "vnxcam: the camera library did not uninitialize\n",
         {kInit, "VNX_ReadASICRegister(0x0, [56]) = 1", "VNX_UnInitialize() = 0"}},
        {{"info"},
         {"VNX_GetFlashSize"},
         1,
         "",
         "vnxcam: info: the library reports a flash size of 0\n",
         Session({"VNX_GetICType([53 49 4D 31 30 30 00]) = 1", "VNX_GetBcdDevice(0x100) = 1",
                  "VNX_GetPIDVID(0x1209, 0x1) = 1", "VNX_GetFlashSize() = 0"})},
        {{"flash", "size"},
         {},
         1,
         "",
         "vnxcam: flash size: the library reports a flash size of -5\n",
         Session({"VNX_GetFlashSize() = -5"}),
         {{"VNX_GetFlashSize", -5}}},
        {{"flash", "read", Path("e\x1B[2J.bin"), "--length", "4"},
         {},
         0,
         Path("e\\x1B[2J.bin") + ": 4 bytes at 0x0, CRC-32 FFFFFFFF\r\n",
         "",
         Session({"VNX_GetFlashSize() = 65536", "VNX_ReadFlash(0x0, 0x4, [FF FF FF FF]) = 4"})},
        {{"flash", "read", Path("short.bin"), "--length", "4"},
         {},
         0,
         Path("short.bin") + ": 4 bytes at 0x0, CRC-32 FFFFFFFF\r\n",
         "flash read: VNX_ReadFlash returned 3 for 4 bytes\n",
         Session({"VNX_GetFlashSize() = 65536", "VNX_ReadFlash(0x0, 0x4, [FF FF FF FF]) = 3"}),
         {{"VNX_ReadFlash", 3}}},
        {{"info", "--expect", "SIM100", "01.00", "1209", "1", "65536"},
         {},
         0,
         "IC type: SIM100\r\nRelease: 01.00\r\nVID: 1209\r\nPID: 0001\r\nFlash size: 65536\r\n",
         "",
         Session({"VNX_GetICType([53 49 4D 31 30 30 00]) = 1", "VNX_GetBcdDevice(0x100) = 1",
                  "VNX_GetPIDVID(0x1209, 0x1) = 1", "VNX_GetFlashSize() = 65536"})},
        {{"info", "--expect", "SIM10", "01.01", "1209", "0001", "8192"},
         {},
         1,
         "IC type: SIM100\r\nRelease: 01.00\r\nVID: 1209\r\nPID: 0001\r\nFlash size: 65536\r\n",
         "vnxcam: info: not as expected: IC type SIM100, expected SIM10; release 01.00, expected 01.01; flash size "
         "65536, expected 8192\n",
         Session({"VNX_GetICType([53 49 4D 31 30 30 00]) = 1", "VNX_GetBcdDevice(0x100) = 1",
                  "VNX_GetPIDVID(0x1209, 0x1) = 1", "VNX_GetFlashSize() = 65536"})},
        {{"flash", "dump", "1FA0", "2"},
         {},
         0,
         "1FA0:   FF, FF, \r\n",
         "",
         Session({"VNX_ReadFlash(0x1FA0, 0x2, [FF FF]) = 2"})},
        {{"flash", "dump", "0", "--expect", "0"},
         {},
         1,
         "0000:   FF, \r\n",
         "vnxcam: flash dump: not as expected: 0000: read FF, expected 00\n",
         Session({"VNX_ReadFlash(0x0, 0x1, [FF]) = 1"})},
        {{"flash", "dump", "10", "2"},
         {},
         0,
         "0010:   FF, FF, \r\n",
         "flash dump: VNX_ReadFlash returned 1 for 2 bytes\n",
         Session({"VNX_ReadFlash(0x10, 0x2, [FF FF]) = 1"}),
         {{"VNX_ReadFlash", 1}}},
        {{"flash", "dump", "FFFF", "2"},
         {},
         1,
         "",
         "vnxcam: flash dump: reading flash address FFFF failed; the flash holds 65536 bytes, and the 2 bytes from "
         "FFFF run past its end\n",
         Session({"VNX_ReadFlash(0xFFFF, 0x2, []) = 0", "VNX_GetFlashSize() = 65536"}),
         {{"VNX_ReadFlash", 0}}},
        {{"flash", "poke", "10", "1", "2"},
         {},
         2,
         "",
         "vnxcam: Write 2 bytes at 0010 into the flash of the camera? Give --yes to confirm.\n",
         {}},
        {{"flash", "size", "--expect", "65536"}, {}, 0, "Flash size: 65536\r\n", "", Session({"VNX_GetFlashSize() = 65536"})},
        {{"flash", "size", "--expect", "131072"},
         {},
         1,
         "Flash size: 65536\r\n",
         "vnxcam: flash size: not as expected: read 65536, expected 131072\n",
         Session({"VNX_GetFlashSize() = 65536"})},
        {{"flash", "erase", "--raw", "--yes"},
         {},
         1,
         "",
         "vnxcam: flash erase: the erase failed (the flash may be write-protected: flash protect off first)\n",
         Session({"VNX_EraseAll() = 0"})},
        {{"flash", "erase", "--raw", "-y"},
         {},
         0,
         "",
         "flash erase: erased (no backup; the protection as it stood)\n",
         Session({"VNX_EraseAll() = 1"}),
         {{"VNX_EraseAll", 1}}},
        {{"flash", "poke", "10", "1", "2", "--yes"},
         {},
         1,
         "",
         "vnxcam: flash poke: writing flash address 0010 failed (the flash may be write-protected: flash protect "
         "off first)\n",
         Session({"VNX_WriteFlash(0x10, 0x2, [01 02]) = 0"})},
        {{"flash", "poke", "10", "1", "2", "--yes"},
         {},
         1,
         "",
         "vnxcam: flash poke: writing flash address 0010 failed (the flash may be write-protected: flash protect "
         "off first); VNX_WriteFlash returned 1 for 2 bytes\n",
         Session({"VNX_WriteFlash(0x10, 0x2, [01 02]) = 1"}),
         {{"VNX_WriteFlash", 1}}},
    };
    // Restart comes first so that failures, forced results and device state set up for one row do
    // not carry into the next. Failing and forced functions are set before the command runs.
    for (const CommandCase& c : cases) {
        Restart();
        for (const std::string& function : c.failing) sim::Fail(function);
        for (const auto& [function, result] : c.forced) sim::ForceResult(function, result);
        const CliResult result = Vnxcam(c.arguments);
        // The printed argument list is attached to every mismatch, so a failing row can be found
        // in the test output.
        const std::string row = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, c.status) << row;
        EXPECT_EQ(result.out, c.out) << row;
        EXPECT_EQ(result.err, c.err) << row;
        // The call log is compared in full, so an extra, missing or reordered library call fails
        // the row.
        EXPECT_EQ(result.calls, c.calls) << row;
    }
}

// Reading 513 bytes from 1FF takes a full call of 512 (0x200) at 0x1FF, then the last byte at
// 0x1FF + 0x200 = 0x3FF.
TEST_F(CliTest, AFlashDumpReadsInCallsOf512) {
    const CliResult result = Vnxcam({"--quiet", "flash", "dump", "1FF", "513"});
    EXPECT_EQ(result.status, 0);
    // Builds the 512 "FF" values the simulated flash returns, separated by single spaces, as the
    // call log prints them.
    std::string bytes = "FF";
    for (int i = 1; i < 512; ++i) bytes += " FF";
    EXPECT_EQ(result.calls,
              Session({"VNX_ReadFlash(0x1FF, 0x200, [" + bytes + "]) = 512", "VNX_ReadFlash(0x3FF, 0x1, [FF]) = 1"}));
}

struct PartialCase {
    std::vector<std::string> arguments;
    std::string function;  // whose call-th call fails, or after whose call-th call Ctrl+C comes
    // Counted from 1 over calls of function alone, so 3 means the third call of that function,
    // whatever other calls come between.
    std::uint64_t call;
    // True makes Ctrl+C arrive after the counted call, and false makes that call fail instead.
    bool interrupt;
    int status;
    std::string out;
    std::string err;
};

// After a partial failure, standard error names the span already written, and reads print the
// bytes they got. Writing 4 sensor bytes from 3008, the third call fails, so 300A is named and
// 3008 to 3009 were written. A 9-byte I2C write goes in calls of 8, so a failing second call names
// 0008. Interrupts exit with 130, and JSON gives the bytes in decimal (56 hex is 86).
TEST_F(CliTest, WhatWasDoneBeforeAFailureIsReported) {
    const std::vector<PartialCase> cases = {
        {{"sensor", "write", "3008", "11", "22", "33", "44"},
         "VNX_WriteSensorRegister",
         3,
         false,
         1,
         "",
         "vnxcam: sensor write: writing register 300A failed; written: 3008 to 3009\n"},
        {{"asic", "write", "--from", File("table.txt", "10: 1 2\n20: 3 4\n")},
         "VNX_WriteASICRegister",
         3,
         false,
         1,
         "",
         "vnxcam: asic write: writing register 0020 failed; written: 0010 to 0011\n"},
        {{"i2c", "write", "--slave", "a0", "--param", "1", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
         "VNX_ProcWriteToI2C",
         2,
         false,
         1,
         "",
         "vnxcam: i2c write: writing I2C register 0008 of slave A0 failed; written: 0000 to 0007\n"},
        {{"asic", "write", "10", "1", "2", "3"},
         "VNX_WriteASICRegister",
         2,
         true,
         130,
         "",
         "vnxcam: interrupted; written: 0010 to 0011\n"},
        {{"asic", "read", "0", "8"},
         "VNX_ReadASICRegister",
         3,
         false,
         1,
         "0000:   56, 58, \r\n",
         "vnxcam: asic read: reading register 0002 failed\n"},
        {{"--json", "asic", "read", "0", "8"},
         "VNX_ReadASICRegister",
         3,
         false,
         1,
         R"({"device":null,"ok":false,"error":"asic read: reading register 0002 failed","address":0,"bytes":[86,88],"simulated":true})"
         "\n",
         "vnxcam: asic read: reading register 0002 failed\n"},
        {{"asic", "read", "0", "100"},
         "VNX_ReadASICRegister",
         4,
         true,
         130,
         "0000:   56, 58, 01, 00, \r\n",
         "vnxcam: interrupted\n"},
        {{"--json", "asic", "read", "0", "100"},
         "VNX_ReadASICRegister",
         4,
         true,
         130,
         R"({"device":null,"ok":false,"error":"interrupted","address":0,"bytes":[86,88,1,0],"simulated":true})"
         "\n",
         "vnxcam: interrupted\n"},
    };
    for (const PartialCase& c : cases) {
        Restart();
        const std::string row = ::testing::PrintToString(c.arguments);
        // Only failure rows arrange a failing call, while interrupt rows rely on the predicate
        // below.
        if (!c.interrupt) FailInNextRun(c.function, c.call);
        // Counts log lines that begin with the function's name followed by "(", so a function
        // whose name only starts with it is not counted. It reports Ctrl+C once c.call such calls
        // are in the log, and it never does for failure rows.
        const auto interrupted = [&] {
            std::uint64_t calls = 0;
            for (const std::string& line : sim::CallLog()) calls += line.rfind(c.function + "(", 0) == 0;
            return c.interrupt && calls >= c.call;
        };
        const CliResult result = Vnxcam(c.arguments, "", {}, interrupted);
        EXPECT_EQ(result.status, c.status) << row;
        EXPECT_EQ(result.out, c.out) << row;
        EXPECT_EQ(result.err, c.err) << row;
        // Whatever stopped the run, the last call is still the library's uninitialize.
        EXPECT_EQ(result.calls.back(), kUninit) << row;
    }
}

// One row for the odd-slave check: a command line and the standard error and library calls it
// should produce.
struct WarningCase {
    std::vector<std::string> arguments;
    std::string err;  // S for the script's path
    // Empty for a dry run, which makes no library calls at all.
    std::vector<std::string> calls;
};

TEST_F(CliTest, AnOddSlaveIsWarnedOfBeforeAnyCallAndStillSent) {
    const std::string warning =
        "warning: SLAVE 51 is odd, as a 7-bit address may be: vnxcam takes the 8-bit bus address, the 7-bit one "
        "shifted left (51 as a 7-bit address is A2)\n";
    const std::string script = File("odd.txt", "i2c config 51 1\ni2c read --slave 1FF --param 1 0 1 --any-slave\n");
    const std::vector<WarningCase> cases = {
        {{"i2c", "config", "51", "1"},
         "vnxcam: " + warning + "i2c config: slave 51, parameter 1\n",
         Session({"VNX_ProcConfigureI2C(0x51, 0x1) = 1"})},
        {{"-q", "i2c", "config", "51", "1"}, "", Session({"VNX_ProcConfigureI2C(0x51, 0x1) = 1"})},
        {{"run", script, "--dry-run"}, "S:1: " + warning + "S: 2 commands checked\n", {}},
        {{"--quiet", "run", script},
         "S:2: i2c read: reading I2C register 0000 of slave 1FF failed\n",
         Session({"VNX_ProcConfigureI2C(0x51, 0x1) = 1", "VNX_ProcConfigureI2C(0x1FF, 0x1) = 1",
                  "VNX_ProcReadFromI2C(0x0, 0x1, []) = 0"})},
    };
    for (const WarningCase& c : cases) {
        Restart();
        const CliResult result = Vnxcam(c.arguments);
        std::string err;
        // Expands the "S" placeholder: a line starting "S:" becomes the script path followed by
        // the rest from the colon on, so "S:1: ..." turns into "<path>:1: ...". Other lines are
        // kept as written.
        std::istringstream lines(c.err);
        for (std::string line; std::getline(lines, line);)
            err += (line.rfind("S:", 0) == 0 ? script + line.substr(1) : line) + "\n";
        EXPECT_EQ(result.err, err) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.calls, c.calls) << ::testing::PrintToString(c.arguments);
    }
}

// Only a result of 1 counts as success. Here 2 fails the run, the returned value is shown in the
// message, and uninitialize is still called.
TEST_F(CliTest, AnInitializeResultOtherThanOneIsAFailure) {
    sim::ForceResult("VNX_Initialize", 2);
    const CliResult result = Vnxcam({"info"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "vnxcam: the camera library did not initialize: VNX_Initialize returned 2\n");
    EXPECT_EQ(result.calls, (std::vector<std::string>{"VNX_Initialize() = 2", kUninit}));
}

// The three writes run as separate invocations, and their effect stays in the simulator's state
// where it can be checked afterwards.
TEST_F(CliTest, WritesChangeTheDevice) {
    EXPECT_EQ(Vnxcam({"asic", "write", "20", "1", "2"}).status, 0);
    EXPECT_EQ(Vnxcam({"sensor", "write", "3100", "7e"}).status, 0);
    EXPECT_EQ(
        Vnxcam({"i2c", "write", "--slave", "a0", "--param", "1", "f7", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
            .status,
        0);
    // "asic write 20 1 2" puts 1 at 0x20 and 2 at the next register, 0x21.
    EXPECT_EQ(sim::AsicRegister(0, 0x21), 2);
    EXPECT_EQ(sim::SensorRegister(0, 0x3100), 0x7E);
    // The 9-byte I2C write starts at F7: the first call of 8 covers F7 to FE, so byte 1 lands at
    // F7.
    EXPECT_EQ(sim::DeviceState(0).eeprom[0xF7], 1);
    EXPECT_EQ(sim::DeviceState(0).eeprom[0xFF], 9) << "the second call of 8 went to F7+8, the last register";
}

// A full read makes one library call for each of the 65536 registers, plus initialize and
// uninitialize, giving 65538 calls. It prints 65536 / 16 = 4096 lines of 74 characters each: 8 for
// the address and spaces, 16 × 4 for the bytes ("XX, "), and 2 for CRLF.
TEST_F(CliTest, ReadAllRegistersIsOneCallEach) {
    const CliResult result = Vnxcam({"asic", "read", "0", "65536"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.calls.size(), 65536u + 2);
    EXPECT_EQ(result.out.size(), 4096u * 74);
}

// The text a read prints is accepted as a --from table. 17 bytes are written at 0x20 to 0x30, then
// 32 bytes are read back, so the dump also holds registers that were not written. The simulator is
// reset before the write-back, and every byte in the dump must then produce one write call at its
// own register.
TEST_F(CliTest, WhatAReadPrintsWritesBackTheSameBytes) {
    Vnxcam({"asic", "write", "20", "11", "22", "33", "44", "55", "66", "77",
            "88",   "99",    "aa", "bb", "cc", "dd", "ee", "ff", "10", "01"});
    const CliResult read = Vnxcam({"asic", "read", "20", "32"});
    ASSERT_EQ(read.status, 0);
    const std::string dump = File("dump.txt", read.out);
    sim::Reset();
    const CliResult written = Vnxcam({"asic", "write", "--from", dump});
    ASSERT_EQ(written.status, 0) << written.err;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 32; ++i) {
        // Finds byte i in the dump: skip the 8-character address prefix, then 74 characters per
        // line of 16, then 4 per byte. For example, i = 17 gives 8 + 74 + 4 = 86. The two hex
        // digits found there are parsed.
        const std::uint8_t value =
            static_cast<std::uint8_t>(std::stoul(read.out.substr(8 + (i / 16) * 74 + (i % 16) * 4, 2), nullptr, 16));
        char line[64];
        // %X prints the value without leading zeros, as the call log writes it ("0x1", not
        // "0x01").
        std::snprintf(line, sizeof line, "VNX_WriteASICRegister(0x%zX, 0x%X) = 1", 0x20 + i, value);
        expected.emplace_back(line);
    }
    EXPECT_EQ(written.calls, Session(expected));
}

// A table may contain comment lines starting with # or ;, blank lines, CRLF endings, an optional
// colon after the address, 0x prefixes and trailing commas. Each line's bytes go to consecutive
// registers starting at its address, so 0x3102 gets 01 and 0x3103 gets 02.
TEST_F(CliTest, ARegisterTableLoadsAsItReads) {
    const std::string table = File("table.txt",
                                   "# sensor start-up\r\n"
                                   "; PLL\n"
                                   "3100: 7E\n"
                                   "\n"
                                   "  0x3102 0x01, 0x02,\n");
    const CliResult result = Vnxcam({"sensor", "write", "--from", table});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.calls, Session({"VNX_WriteSensorRegister(0x3100, 0x7E, 0x1) = 1",
                                     "VNX_WriteSensorRegister(0x3102, 0x1, 0x1) = 1",
                                     "VNX_WriteSensorRegister(0x3103, 0x2, 0x1) = 1"}));
}

// The file name "-" makes --from read the table from the text given to Vnxcam as standard input.
TEST_F(CliTest, FromStandardInput) {
    const CliResult result = Vnxcam({"asic", "write", "--from", "-"}, "0040: 01 02\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.calls, Session({"VNX_WriteASICRegister(0x40, 0x1) = 1", "VNX_WriteASICRegister(0x41, 0x2) = 1"}));
}

// Help and version exit with 0, print something and make no library calls at all. Help wins even
// over a value that would be refused, such as --block 0.
TEST_F(CliTest, HelpAndVersionCallNothing) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--help"},
                                                      {"--version"},
                                                      {"asic", "read", "--help"},
                                                      {"flash", "size", "--help"},
                                                      {"i2c", "config", "--help"},
                                                      // help before any check of the values
                                                      {"flash", "write", "--block", "0", "--help"}}) {
        const CliResult result = Vnxcam(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.calls.empty());
        EXPECT_FALSE(result.out.empty());
    }
    EXPECT_EQ(Vnxcam({"--version"}).out, "vnxcam 1.0.1.0\n");
    EXPECT_NE(Vnxcam({"--help"}).out.find("flash"), std::string::npos);
    EXPECT_NE(Vnxcam({"asic", "read", "--help"}).out.find("--expect"), std::string::npos);
    // Help for the settings commands flash size, flash protect and i2c config must contain the
    // words "no lasting effect".
    for (const auto& command : {std::vector<std::string>{"flash", "size", "--help"},
                                {"flash", "protect", "--help"},
                                {"i2c", "config", "--help"}})
        EXPECT_NE(Vnxcam(command).out.find("no lasting effect"), std::string::npos);
}

// The predicate turns true once the log holds 5 lines: initialize plus reads of registers 0 to 3.
// The read in progress is allowed to finish, no further read starts, and uninitialize makes 6
// calls in all.
TEST_F(CliTest, CtrlCEndsTheRunAfterTheCallInProgress) {
    const CliResult result = Vnxcam({"asic", "read", "0", "100"}, "", {}, [] { return sim::CallLog().size() >= 5; });
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.err, "vnxcam: interrupted\n");
    ASSERT_EQ(result.calls.size(), 6u);
    EXPECT_EQ(result.calls[4], "VNX_ReadASICRegister(0x3, [00]) = 1");
    EXPECT_EQ(result.calls.back(), kUninit);
}

}  // namespace
