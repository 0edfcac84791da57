// Scripts: checked whole before the first line runs, one library session,
// stopping at the first failing line unless --keep-going.
#include "tests/cli/cli_fixture.h"

namespace {

// One script, the options given after it, and what the run must print, return and call.
struct ScriptCase {
    std::string script;
    std::vector<std::string> options;  // after "run SCRIPT"
    int status;
    std::string out;
    std::string err;  // with S for the script's path
    // The library calls expected, in order; a call ending in "= 0" is one that failed.
    std::vector<std::string> calls;
};

// Replaces the S of each "S:" with the path and keeps the colon: "S:2: ..." becomes "<path>:2:
// ..." and "S: 2 commands" becomes "<path>: 2 commands".
std::string WithPath(std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find("S:")) != std::string::npos;) text.replace(at, 1, path);
    return text;
}

TEST_F(CliTest, ScriptsRunLineByLineInOneSession) {
    // A file name with a space and a backslash, which the script must quote; the raw string keeps
    // the backslash as it is.
    const std::string regs = File(R"(my regs\table a.txt)", "3100: 7E\n");
    // The first failing line stops the run with status 1, so the third line never runs;
    // --keep-going runs it and still returns 1. A script is checked whole first: every bad line is
    // reported, and a bad fifth line stops the run before the first line. Only the latest i2c
    // config counts, and a device line drops it, so the fifth 'i2c read' is refused again.
    const std::vector<ScriptCase> cases = {
        {"asic write 10 1\nasic write 1 7\nasic write 11 2\n",
         {},
         1,
         "",
         "asic write: wrote 1 byte\nS:2: asic write: writing register 0001 failed\n",
         Session({"VNX_WriteASICRegister(0x10, 0x1) = 1", "VNX_WriteASICRegister(0x1, 0x7) = 0"})},
        {"asic write 10 1\nasic write 1 7\nasic write 11 2\n",
         {"--keep-going", "--quiet"},
         1,
         "",
         "S:2: asic write: writing register 0001 failed\n",
         Session({"VNX_WriteASICRegister(0x10, 0x1) = 1", "VNX_WriteASICRegister(0x1, 0x7) = 0",
                  "VNX_WriteASICRegister(0x11, 0x2) = 1"})},
        {"# identity\n\nasic read 0 2 --expect 56 58\n  sensor read 300a --expect 56   # chip id\n",
         {},
         0,
         "0000:   56, 58, \r\n300A:   56, \r\n",
         "",
         Session({"VNX_ReadASICRegister(0x0, [56]) = 1", "VNX_ReadASICRegister(0x1, [58]) = 1",
                  "VNX_ReadSensorRegister(0x300A, 0x56, 0x1) = 1"})},
        {"flash size 4096\nflash size\n",
         {"--quiet"},
         0,
         "Flash size: 4096\r\n",
         "",
         Session({"VNX_SetFlashSize(0x1000) = 1", "VNX_GetFlashSize() = 4096"})},
        {"flash protect off\nflash poke 1FA0 1 2 --yes\nflash dump 1FA0 2 --expect 1 2\nflash protect on\n",
         {"--quiet"},
         0,
         "1FA0:   01, 02, \r\n",
         "",
         Session({"VNX_SetWriteProtect(0x0) = 1", "VNX_WriteFlash(0x1FA0, 0x2, [01 02]) = 2",
                  "VNX_ReadFlash(0x1FA0, 0x2, [01 02]) = 2", "VNX_SetWriteProtect(0x1) = 1"})},
        {"i2c config a0 1\ni2c write 10 1 2\ni2c read 10 2\n",
         {"--quiet"},
         0,
         "0010:   01, 02, \r\n",
         "",
         Session({"VNX_ProcConfigureI2C(0xA0, 0x1) = 1", "VNX_ProcWriteToI2C(0x10, 0x2, [01 02]) = 1",
                  "VNX_ProcReadFromI2C(0x10, 0x2, [01 02]) = 1"})},
        {"device 0\nasic read 0\ndevice 1\n",
         {},
         1,
         "0000:   56, \r\n",
         "S:3: device: the library refused device 1\n",
         Session({"VNX_SetDeviceIdx(0x0) = 1", "VNX_ReadASICRegister(0x0, [56]) = 1", "VNX_SetDeviceIdx(0x1) = 0"})},
        {"sensor write --from \"" + regs + "\"\n",
         {"--quiet"},
         0,
         "",
         "",
         Session({"VNX_WriteSensorRegister(0x3100, 0x7E, 0x1) = 1"})},
        {"flash erase --yes --no-backup\n",
         {"--quiet"},
         0,
         "",
         "",
         Session({"VNX_SetWriteProtect(0x0) = 1", "VNX_EraseAll() = 1", "VNX_SetWriteProtect(0x1) = 1"})},
        {"info\nasic read 0\n", {"--dry-run"}, 0, "", "S: 2 commands checked\n", {}},
        {"info\n", {"--dry-run"}, 0, "", "S: 1 command checked\n", {}},
        {"\xEF\xBB\xBF"
         "asic read 0\n",
         {},
         0,
         "0000:   56, \r\n",
         "",
         Session({"VNX_ReadASICRegister(0x0, [56]) = 1"})},
        {"i2c config a0 2\ni2c config a0 1\ni2c read 110\n",
         {},
         2,
         "",
         "S:3: REG: 110 is out of range (0 to FF)\n",
         {}},
        {"i2c read --slave a0 --param 1 0 2\ni2c config 6c 2\ni2c read 300a 2\n",
         {"--dry-run"},
         0,
         "",
         "S: 3 commands checked\n",
         {}},
        {"info\nasic read zz\ninfo\nasic read 0 0\n",
         {"--dry-run"},
         2,
         "",
         "S:2: ADDR: 'zz' is not a hexadecimal number\nS:4: COUNT: 0 is out of range (1 to 65536)\n",
         {}},
        {"asic write 10 1\ninfo\ninfo\ninfo\nasic write 10\n",
         {},
         2,
         "",
         "S:5: asic write: needs at least one BYTE after ADDR\n",
         {}},
        {"i2c read 0\ni2c config a0 1\ni2c read 0\ndevice 0\ni2c read 0\n",
         {},
         2,
         "",
         "S:1: i2c read: needs --slave and --param, or an i2c config line before it\n"
         "S:5: i2c read: needs --slave and --param, or an i2c config line before it\n",
         {}},
        {"run other.txt\n",
         {},
         2,
         "",
         "S:1: 'run' is not a command: info, asic, sensor, i2c, flash, device or delay\n",
         {}},
        {"flash\n", {}, 2, "", "S:1: flash: size, protect, erase, read, write, verify, dump or poke\n", {}},
        {"--json info\n", {}, 2, "", "S:1: The following argument was not expected: --json\n", {}},
        {"asic write --from \"unclosed\n", {}, 2, "", "S:1: a double quote is not closed\n", {}},
        {"flash erase\n", {}, 2, "", "vnxcam: S:1: Erase the whole flash of the camera? Give --yes to confirm.\n", {}},
    };
    for (const ScriptCase& c : cases) {
        Restart();
        // The script is written afresh for each case at the same path.
        const std::string script = File("script.txt", c.script);
        std::vector<std::string> arguments = {"run", script};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CliResult result = Vnxcam(arguments);
        EXPECT_EQ(result.status, c.status) << c.script;
        EXPECT_EQ(result.out, c.out) << c.script;
        // The expected error text gets the script's real path.
        EXPECT_EQ(result.err, WithPath(c.err, script)) << c.script;
        // Cases refused while checking expect no calls at all.
        EXPECT_EQ(result.calls, c.calls) << c.script;
    }
}

TEST_F(CliTest, ScriptFromStandardInput) {
    // "-" reads the script from standard input, which the second argument supplies here.
    const CliResult result = Vnxcam({"--quiet", "run", "-"}, "asic write 20 5\nasic read 20\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "0020:   05, \r\n");
    // The script already occupies standard input, so a --from - inside it is refused, and the
    // message calls the script "-".
    EXPECT_EQ(Vnxcam({"run", "-"}, "asic write --from -\n").err,
              "-:1: --from -: standard input already holds the script\n");
}

TEST_F(CliTest, DeviceLinesDoNotGoWithDevices) {
    const std::string script = File("script.txt", "device 1\ninfo\n");
    // Refused before any call, because the script would switch devices while --devices names
    // several.
    const CliResult result = Vnxcam({"--devices", "0-2", "run", script});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, script + ":1: device lines cannot be used with --devices\n");
    EXPECT_TRUE(result.calls.empty());
}

// One run and the way the console is set up for it.
struct ConfirmCase {
    std::vector<std::string> arguments;
    std::string input;
    Console console;
    int status;
    std::string err;
};

TEST_F(CliTest, DestroyingDataAsksOnlyAtAConsole) {
    const std::string script = File("erase.txt", "info\nflash erase --no-backup\n");
    const std::string question = "Erase the whole flash of device 0? [y/N] ";
    // Printed after the answer, once the library is loaded; a refused run never gets that far.
    const std::string simulated =
        "vnxcam: simulated modules answer: VnxCamLib.dll is our simulator, not the maker's library\n";
    const std::string image = File("image.bin", "abc");
    const std::string twoLines =
        File("two.txt", "flash erase --no-backup\ninfo\nflash write " + image + "\nflash erase --yes --no-backup\n");
    // "y", and "yes" with CRLF, confirm; "n" and empty input (the end of input) refuse with status
    // 2. Unless both Console values are true, no question is asked and --yes is required. A script
    // read from standard input cannot be answered there, so it too needs --yes.
    const std::vector<ConfirmCase> cases = {
        {{"--device", "0", "flash", "erase", "--no-backup"},
         "y\n",
         {true, true},
         0,
         question + simulated + "flash erase: erased\n"},
        {{"--device", "0", "flash", "erase", "--no-backup"},
         "yes\r\n",
         {true, true},
         0,
         question + simulated + "flash erase: erased\n"},
        {{"--device", "0", "flash", "erase", "--no-backup"},
         "n\n",
         {true, true},
         2,
         question + "vnxcam: not confirmed; nothing was done\n"},
        {{"--device", "0", "flash", "erase", "--no-backup"},
         "",
         {true, true},
         2,
         question + "vnxcam: not confirmed; nothing was done\n"},
        {{"--device", "0", "flash", "erase", "--no-backup"},
         "y\n",
         {true, false},
         2,
         "vnxcam: Erase the whole flash of device 0? Give --yes to confirm.\n"},
        {{"--device", "0", "flash", "erase", "--no-backup"},
         "y\n",
         {false, true},
         2,
         "vnxcam: Erase the whole flash of device 0? Give --yes to confirm.\n"},
        {{"--quiet", "--device", "0", "run", script}, "y\n", {true, true}, 0, script + ":2: " + question},
        {{"--device", "0", "run", "-"},
         "flash erase\n",
         {true, true},
         2,
         "vnxcam: -:1: Erase the whole flash of device 0? Give --yes to confirm.\n"},
        {{"--devices", "0,2", "flash", "erase", "--no-backup"},
         "n\n",
         {true, true},
         2,
         "Erase the whole flash of devices 0, 2? [y/N] vnxcam: not confirmed; nothing was done\n"},
        {{"--device", "0", "run", twoLines},
         "",
         {},
         2,
         "vnxcam: " + twoLines + ":1: Erase the whole flash of device 0; " + twoLines + ":3: Write " + image +
             " into the flash of device 0? Give --yes to confirm.\n"},
    };
    for (const ConfirmCase& c : cases) {
        Restart();
        const CliResult result = Vnxcam(c.arguments, c.input, c.console);
        const std::string row = ::testing::PrintToString(c.arguments) + " " + c.input;
        EXPECT_EQ(result.status, c.status) << row;
        EXPECT_EQ(result.err, c.err) << row;
        // A refusal makes no library call, and any run that goes ahead makes some.
        EXPECT_EQ(result.calls.empty(), c.status == 2) << row;
    }
}

TEST_F(CliTest, CtrlCAtThePromptDoesNothing) {
    // The flag is set before the read comes back, as a POSIX signal does, or
    // only a moment after it, as a Windows console's handler thread may.
    for (const int readsBeforeTheFlag : {0, 1}) {
        // reads counts the polls of the interrupt flag; the first readsBeforeTheFlag polls report
        // no interrupt, and later ones report one.
        int reads = 0;
        // The last argument is polled for an interrupt: with 0 it reports one from the first poll,
        // with 1 from the second.
        const CliResult result = Vnxcam({"--device", "0", "flash", "erase", "--no-backup"}, "", {true, true},
                                        [&] { return reads++ >= readsBeforeTheFlag; });
        // 130 follows the shell convention of 128 plus SIGINT's number, 2.
        EXPECT_EQ(result.status, 130) << readsBeforeTheFlag;
        // The prompt is ended with a newline, so the message starts on a line of its own.
        EXPECT_EQ(result.err, "Erase the whole flash of device 0? [y/N] \nvnxcam: interrupted; nothing was done\n")
            << readsBeforeTheFlag;
        // Interrupted at the prompt, the run makes no library call.
        EXPECT_TRUE(result.calls.empty()) << readsBeforeTheFlag;
    }
}

}  // namespace
