// vnxcam script-from-trace: each record line's script line, the records it
// refuses, and a console session played again as a script.
#include "tests/cli/cli_fixture.h"

#include <functional>

#include "app/main_dialog.h"
#include "app/vornex_sample_app.h"
#include "device/VnxCamLib.h"
#include "platform/headless/headless.h"
#include "res/resource.h"

namespace {

// getline drops the "\n" of each line, and the final line end adds no empty entry.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The call lines of a trace file, without its '#' lines.
std::vector<std::string> CallLines(const std::string& path) {
    // Used to compare two traces call by call: blank lines and the '#' note lines a trace may
    // carry are left out, so only the calls and their results must match.
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line.front() != '#') lines.push_back(line);
    return lines;
}

struct MappingCase {
    std::string record;
    // The expected lines when expectations are kept, the default mode.
    std::vector<std::string> script;      // after the first line, which names the record
    // Left empty for rows whose script is the same in both modes.
    std::vector<std::string> noExpect{};  // with --no-expect, when it differs
};

TEST_F(CliTest, EachRecordLineBecomesItsScriptLine) {
    // The reason every lone identification call gets, quoted in several rows below.
    const std::string identification =
        "only info makes it, with the other three identification calls after VNX_GetICType";
    // The three identification calls without VNX_GetFlashSize, which alone cannot become info.
    const std::string info =
        "VNX_GetICType([53 49 4D 31 30 30 00]) = 1\nVNX_GetBcdDevice(0x100) = 1\n"
        "VNX_GetPIDVID(0x1209, 0x1) = 1\n";
    // An I2C configuration call; the i2c read and write rows need one before them, as the script's
    // i2c commands do.
    const std::string config = "VNX_ProcConfigureI2C(0xA0, 0x1) = 1\n";
    // A byte-order mark, CRLF line ends, '#' notes and blank lines are accepted, while Initialize
    // and UnInitialize make no line. All four identification calls make one info line, with its
    // values or, when unprintable, a recorded note. A call with result 0 becomes a "# failed"
    // note. 0xFFFFFFFF is read as -1, which the messages quote. Protect off, erase and protect on
    // fold into one erase only when nothing else comes between them. A device change drops the I2C
    // configuration.
    const std::vector<MappingCase> cases = {
        {"VNX_Initialize() = 1\nVNX_UnInitialize() = 1\n", {}},
        {"\xEF\xBB\xBF# header\r\nVNX_SetDeviceIdx(0x1A) = 1\r\n# 12 us\r\n\r\n", {"device 26"}},
        {info + "VNX_GetFlashSize() = 65536\n", {"info --expect SIM100 01.00 1209 0001 65536"}, {"info"}},
        {"VNX_GetICType([53 20 31 00]) = 1\nVNX_GetBcdDevice(0x1234) = 1\nVNX_GetPIDVID(0xABCD, 0x2) = 1\n"
         "VNX_GetFlashSize() = 8192\n",
         {"info  # recorded: IC type S 1, release 12.34, VID abcd, PID 0002, flash size 8192"},
         {"info"}},
        {info,
         {"# no script line makes this call (" + identification + "): VNX_GetICType([53 49 4D 31 30 30 00]) = 1",
          "# no script line makes this call (" + identification + "): VNX_GetBcdDevice(0x100) = 1",
          "# no script line makes this call (" + identification + "): VNX_GetPIDVID(0x1209, 0x1) = 1"}},
        {"VNX_GetICType([53 49 4D 31 30 30 00]) = 1\nVNX_GetBcdDevice(0x1FFFF) = 1\nVNX_GetPIDVID(0x1209, 0x1) = 1\n"
         "VNX_GetFlashSize() = 65536\n",
         {"# no script line makes this call (" + identification + "): VNX_GetICType([53 49 4D 31 30 30 00]) = 1",
          "# no script line makes this call (the release 0x1FFFF has more than 16 bits): VNX_GetBcdDevice(0x1FFFF) = 1",
          "# no script line makes this call (" + identification + "): VNX_GetPIDVID(0x1209, 0x1) = 1",
          "flash size --expect 65536"},
         {"# no script line makes this call (" + identification + "): VNX_GetICType([53 49 4D 31 30 30 00]) = 1",
          "# no script line makes this call (the release 0x1FFFF has more than 16 bits): VNX_GetBcdDevice(0x1FFFF) = 1",
          "# no script line makes this call (" + identification + "): VNX_GetPIDVID(0x1209, 0x1) = 1",
          "flash size"}},
        {"VNX_GetFlashSize() = 8192\n", {"flash size --expect 8192"}, {"flash size"}},
        {"VNX_GetFlashSize() = 0\n", {"# failed: VNX_GetFlashSize() = 0"}},
        {"VNX_SetFlashSize(0x2000) = 1\n", {"flash size 8192"}},
        {"VNX_SetFlashSize(0xFFFFFFFF) = 1\n",
         {"# no script line makes this call (SIZE: '-1' is not a number): VNX_SetFlashSize(0xFFFFFFFF) = 1"}},
        {"VNX_SetWriteProtect(0x1) = 1\nVNX_SetWriteProtect(0x0) = 1\nVNX_SetWriteProtect(0x2) = 1\n",
         {"flash protect on", "flash protect off",
          "# no script line makes this call (flash protect switches with 1 (on) or 0 (off), not 0x2): "
          "VNX_SetWriteProtect(0x2) = 1"}},
        {"VNX_SetWriteProtect(0x0) = 1\nVNX_EraseAll() = 1\nVNX_SetWriteProtect(0x1) = 1\n",
         {"flash erase --yes --no-backup"}},
        {"VNX_EraseAll() = 1\n", {"flash erase --raw --yes"}},
        {"VNX_SetWriteProtect(0x0) = 1\nVNX_EraseAll() = 1\nVNX_WriteFlash(0x0, 0x2, [01 02]) = 2\n"
         "VNX_SetWriteProtect(0x1) = 1\n",
         {"flash protect off", "flash erase --raw --yes", "flash poke 0 01 02 --yes", "flash protect on"}},
        {"VNX_ReadFlash(0x0, 0xFFFFFFFF, []) = 1\n",
         {"# no script line makes this call (a call of flash dump moves 1 to 512 bytes, not -1): "
          "VNX_ReadFlash(0x0, 0xFFFFFFFF, []) = 1"}},
        {"VNX_ReadFlash(0x1FA0, 0x2, [01 02]) = 2\n", {"flash dump 1FA0 2 --expect 01 02"}, {"flash dump 1FA0 2"}},
        {"VNX_ReadFlash(0x1FA0, 0x2, [01 02]) = 1\n", {"flash dump 1FA0 2 --expect 01 02"}, {"flash dump 1FA0 2"}},
        {"VNX_WriteFlash(0x1FA0, 0x2, [01 02]) = 2\n", {"flash poke 1FA0 01 02 --yes"}},
        {"VNX_ReadASICRegister(0x12, [34]) = 1\n", {"asic read 12 --expect 34"}, {"asic read 12"}},
        {"VNX_ReadASICRegister(0x12, []) = 0\n", {"# failed: VNX_ReadASICRegister(0x12, []) = 0"}},
        {"VNX_ReadASICRegister(0x10000, [00]) = 1\n",
         {"# no script line makes this call (ADDR: 10000 is out of range (0 to FFFF)): "
          "VNX_ReadASICRegister(0x10000, [00]) = 1"}},
        {"VNX_WriteASICRegister(0x100, 0x5A) = 1\n", {"asic write 100 5A"}},
        {"VNX_ReadSensorRegister(0x300A, 0x56, 0x1) = 1\n", {"sensor read 300A --expect 56"}, {"sensor read 300A"}},
        {"VNX_ReadSensorRegister(0x300A, 0x56, 0x2) = 1\n",
         {"# no script line makes this call (a sensor register call of vnxcam passes 1, not 0x2): "
          "VNX_ReadSensorRegister(0x300A, 0x56, 0x2) = 1"}},
        {"VNX_ReadSensorRegister(0xFFFF, 0x1FF, 0x1) = 1\n",
         {"# no script line makes this call (the value read, 0x1FF, is more than the byte sensor read compares): "
          "VNX_ReadSensorRegister(0xFFFF, 0x1FF, 0x1) = 1"}},
        {"VNX_WriteSensorRegister(0x3100, 0x7E, 0x1) = 1\n", {"sensor write 3100 7E"}},
        {"VNX_ProcConfigureI2C(0x1FF, 0x1) = 1\n", {"i2c config 1FF 1 --any-slave"}},
        {config + "VNX_ProcReadFromI2C(0x10, 0x4, [DE AD BE EF]) = 1\n",
         {"i2c config A0 1", "i2c read 10 4 --expect DE AD BE EF"},
         {"i2c config A0 1", "i2c read 10 4"}},
        {config + "VNX_ProcWriteToI2C(0x20, 0x8, [01 02 03 00 00 00 00 00]) = 1\n",
         {"i2c config A0 1", "i2c write 20 01 02 03 00 00 00 00 00"}},
        {config + "VNX_SetDeviceIdx(0x1) = 1\nVNX_ProcReadFromI2C(0x10, 0x1, [00]) = 1\n",
         {"i2c config A0 1", "device 1",
          "# no script line makes this call (i2c read: needs --slave and --param, or an i2c config line before it): "
          "VNX_ProcReadFromI2C(0x10, 0x1, [00]) = 1"}},
        {config + "VNX_ProcReadFromI2C(0x10, 0x10, [00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00]) = 1\n",
         {"i2c config A0 1",
          "# no script line makes this call (a call of i2c read moves 1 to 8 bytes, not 16): "
          "VNX_ProcReadFromI2C(0x10, 0x10, "
          "[00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00]) = 1"}},
    };
    for (const MappingCase& c : cases) {
        // Each row rewrites the same rec.txt before running.
        const std::string record = File("rec.txt", c.record);
        // Both modes run on each row: with expectations, then with --no-expect.
        for (const bool expect : {true, false}) {
            std::vector<std::string> arguments = {"script-from-trace", record};
            if (!expect) arguments.push_back("--no-expect");
            const CliResult result = Vnxcam(arguments);
            std::vector<std::string> script = Lines(result.out);
            ASSERT_FALSE(script.empty()) << c.record;
            // The first line repeats the command as given, with --no-expect only when it was
            // passed.
            EXPECT_EQ(script.front(), "# vnxcam script-from-trace " + record + (expect ? "" : " --no-expect"));
            script.erase(script.begin());
            // The noExpect lines apply only without expectations, and only when the row gives
            // them.
            EXPECT_EQ(script, expect || c.noExpect.empty() ? c.script : c.noExpect) << c.record << expect;
            EXPECT_EQ(result.status, 0) << c.record;
            EXPECT_EQ(result.err, "") << c.record;
            // Converting a trace makes no library call.
            EXPECT_TRUE(result.calls.empty()) << c.record;
        }
    }
}

TEST_F(CliTest, ARecordOnStandardInput) {
    // "-" reads the trace from standard input, and the header names it as "-".
    const CliResult piped = Vnxcam({"script-from-trace", "-", "--no-expect"}, "VNX_ReadASICRegister(0x12, [34]) = 1\n");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, "# vnxcam script-from-trace - --no-expect\nasic read 12\n");
    const CliResult bad = Vnxcam({"script-from-trace", "-"}, "VNX_Initialize() = 1\nVNX_EraseAll()\n");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "vnxcam: -:2: not a library call of the form NAME(ARG, ...) = RESULT\n");
}

struct RefusalCase {
    // Rows with their own arguments can still leave rec.txt unused.
    std::string record;  // written to rec.txt, unless the arguments name another file
    std::vector<std::string> arguments;
    // Only a leading "R:" is replaced, so the message is then searched for with the real path.
    std::string message;  // R for rec.txt's path
};

TEST_F(CliTest, ARecordThatDoesNotParseIsRefusedNamingTheLine) {
    const std::string record = Path("rec.txt");
    // Beyond unknown names and malformed lines, calls the trace would never write are refused. A
    // read with result 0 that still lists a value is refused, unlike the "[] = 0" row of the
    // mapping test. Also refused are a one-digit byte, a decimal argument, a result over a byte,
    // an index past 32 bits and a space after the result. A file of notes only, a missing file, no
    // TRACE and options that do not apply are refused as well.
    const std::vector<RefusalCase> cases = {
        {"VNX_Initialize() = 1\nVNX_Frobnicate() = 1\n", {}, "R:2: 'VNX_Frobnicate' is not a function of the library"},
        {"# a header\nVNX_ReadASICRegister(0x12) = 1\n",
         {},
         "R:2: not a call of VNX_ReadASICRegister as the trace writes it"},
        {"VNX_ReadASICRegister(0x12, [34]) = 0\n",
         {},
         "R:1: not a call of VNX_ReadASICRegister as the trace writes it"},
        {"VNX_ReadASICRegister(0x12, [3]) = 1\n", {}, "R:1: not a call of VNX_ReadASICRegister as the trace writes it"},
        {"VNX_GetBcdDevice(?) = 1\n", {}, "R:1: not a call of VNX_GetBcdDevice as the trace writes it"},
        {"VNX_GetBcdDevice(0x100) = 0\n", {}, "R:1: not a call of VNX_GetBcdDevice as the trace writes it"},
        {"VNX_SetDeviceIdx(12) = 1\n", {}, "R:1: not a call of VNX_SetDeviceIdx as the trace writes it"},
        {"VNX_SetDeviceIdx(0x1) = 256\n", {}, "R:1: not a call of VNX_SetDeviceIdx as the trace writes it"},
        {"VNX_SetDeviceIdx(0x100000000) = 1\n", {}, "R:1: not a call of VNX_SetDeviceIdx as the trace writes it"},
        {"VNX_ProcWriteToI2C(0x20, 0x2, [01]) = 1\n",
         {},
         "R:1: not a call of VNX_ProcWriteToI2C as the trace writes it"},
        {"VNX_ReadFlash(0x0, 0x1, [1F]) = 1 \n", {}, "R:1: not a call of VNX_ReadFlash as the trace writes it"},
        {"asic read 0 4 --expect 56 58 01 00\n", {}, "R:1: not a library call of the form NAME(ARG, ...) = RESULT"},
        {"VNX Initialize() = 1\n", {}, "R:1: not a library call of the form NAME(ARG, ...) = RESULT"},
        {std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0",
                     10) +
             "\n",
         {},
         "R:1: not a library call of the form NAME(ARG, ...) = RESULT"},
        {"# only notes\n\n", {}, "R: holds no library calls"},
        {"",
         {"script-from-trace", Path("missing.txt")},
         Path("missing.txt") + ": cannot be read: No such file or directory"},
        {"", {"script-from-trace"}, "TRACE is required"},
        {"VNX_Initialize() = 1\n",
         {"--json", "script-from-trace", record},
         "script-from-trace: --device, --devices, --json and --yes do not apply; it prints a script"},
    };
    for (const RefusalCase& c : cases) {
        File("rec.txt", c.record);
        const CliResult result =
            Vnxcam(c.arguments.empty() ? std::vector<std::string>{"script-from-trace", record} : c.arguments);
        std::string message = c.message;
        // replace(0, 1, record) swaps only the R, so "R:2: ..." becomes the path followed by ":2:
        // ...".
        if (message.rfind("R:", 0) == 0) message.replace(0, 1, record);
        EXPECT_EQ(result.status, 2) << c.record;
        // find, not equality, since err may carry text around the message.
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        // No "# vnxcam" header reaches standard output, so a refused trace yields no partial
        // script.
        EXPECT_EQ(result.out.find("# vnxcam"), std::string::npos) << c.record;
        EXPECT_TRUE(result.calls.empty()) << c.record;
    }
}

struct GoldenCase {
    std::string name;
    std::vector<std::string> recorded;  // the vnxcam command on the good module
    std::function<void()> module;       // sets up a fresh module as the good one, and the other
    std::function<void()> other;        // then changes the other
    int status;                         // of the script on the other
    std::string message;                // its error, empty for none
};

TEST_F(CliTest, AGoldenCheckFailsOnlyOnAModuleThatAnswersDifferently) {
    // A NOR flash holding zeros at 0x1000, so that a write of FF there must erase.
    const auto zeros = [this] {
        sim::SetNorFlash(true);
        const std::string file = File("zeros.bin", std::string(64, '\0'));
        // Writes 64 zeros at 0x1000, so a later write of FF there cannot be done without erasing
        // on a NOR flash.
        ASSERT_EQ(Vnxcam({"-q", "flash", "write", file, "--at", "1000", "--backup", Path("z.bin"), "-y"}).status, 0);
        // The zeros' backup is removed, so only the row's own files remain.
        std::filesystem::remove(Path("z.bin"));
    };
    // 64 bytes of FF, the write that must erase over the zeros.
    const std::string image = File("ff.bin", std::string(64, '\xFF'));
    const std::vector<GoldenCase> cases = {
        {"the flash size", {"flash", "size"}, [] {}, [] { sim::Reset(131072); }, 1,
         ":2: flash size: not as expected: read 131072, expected 65536\n"},
        {"the flash size, alike", {"flash", "size"}, [] {}, [] {}, 0, ""},
        {"a NOR write that erased", {"flash", "write", image, "--at", "1000", "--backup", Path("b.bin"), "--yes"},
         zeros, [] {}, 0, ""},
    };
    for (const GoldenCase& c : cases) {
        Restart();
        // The same set-up runs before recording and again before replaying, so both runs start
        // from equal modules until other changes one.
        c.module();
        const std::string record = Path("rec.txt");
        // Removed first, so the trace file starts with nothing whatever SetTrace does with an
        // existing file.
        std::filesystem::remove(record);
        ASSERT_TRUE(sim::SetTrace(record));
        EXPECT_EQ(Vnxcam(c.recorded).status, 0) << c.name;
        // Recording stops before the conversion and the replay.
        sim::SetTrace("");
        const CliResult converted = Vnxcam({"script-from-trace", record});
        ASSERT_EQ(converted.status, 0) << c.name << converted.err;
        const std::string script = File("check.vnx", converted.out);

        Restart();
        c.module();
        c.other();
        const std::string played = Path("played.txt");
        std::filesystem::remove(played);
        ASSERT_TRUE(sim::SetTrace(played));
        const CliResult run = Vnxcam({"--quiet", "run", script});
        sim::SetTrace("");
        EXPECT_EQ(run.status, c.status) << c.name << converted.out;
        // Errors of a run start with the script's path, followed by the ":2: ..." of the row's
        // message.
        EXPECT_EQ(run.err, c.message.empty() ? "" : script + c.message) << c.name;
        // On success the replay must make exactly the recorded calls, so the script reproduces the
        // command and not just its result.
        if (c.status == 0) EXPECT_EQ(CallLines(played), CallLines(record)) << c.name;
        // The backup is removed, so each row's write starts without one.
        std::filesystem::remove(Path("b.bin"));
    }
}

TEST_F(CliTest, PausesOfARecordWithTimesBecomeDelays) {
    // Records carry times, which --delays-over turns into delay lines.
    sim::SetTraceTimes(true);
    const std::string record = Path("rec.txt");
    ASSERT_TRUE(sim::SetTrace(record));
    // The i2c write puts nine bytes at address 0 and asks for a write time of 60 between pieces.
    const std::string script = File("paused.txt",
                                    "asic write 10 1\ndelay 80\nasic write 10 2\n"
                                    "i2c write --slave a0 --param 1 0 1 2 3 4 5 6 7 8 9 --write-time 60\n");
    ASSERT_EQ(Vnxcam({"--quiet", "run", script}).status, 0);
    sim::SetTrace("");
    // Pauses over 40 become delay lines; delay 80 and the 60 write time are both over it.
    const CliResult converted = Vnxcam({"script-from-trace", record, "--delays-over", "40"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    std::vector<std::string> lines = Lines(converted.out);
    // Nine lines: the header, two ASIC writes with a delay between, the I2C configuration, nine
    // bytes split into 8 at address 0 and 1 at address 0 + 8 = 8, and a delay after each piece.
    ASSERT_EQ(lines.size(), 9u) << converted.out;
    EXPECT_EQ(lines[0], "# vnxcam script-from-trace " + record + " --delays-over 40");
    // Each delay at least what was waited; the machine may have paused longer.
    const auto delay = [](const std::string& line) { return line.rfind("delay ", 0) == 0 ? std::stoi(line.substr(6)) : 0; };
    EXPECT_EQ(lines[1], "asic write 10 01");
    EXPECT_GE(delay(lines[2]), 80) << lines[2];
    EXPECT_EQ(lines[3], "asic write 10 02");
    EXPECT_EQ(lines[4], "i2c config A0 1");
    EXPECT_EQ(lines[5], "i2c write 0 01 02 03 04 05 06 07 08");
    EXPECT_GE(delay(lines[6]), 60) << lines[6];
    EXPECT_EQ(lines[7], "i2c write 8 09");
    EXPECT_GE(delay(lines[8]), 60) << "the wait after the last write: " << lines[8];
    // Without --delays-over the same record yields no delay line.
    const CliResult untimed = Vnxcam({"script-from-trace", record});
    EXPECT_EQ(untimed.out.find("delay"), std::string::npos) << "no delays unless asked for";
}

// A console session on the headless dialog, recorded in a trace file as
// VNXSIM_TRACE records it; vnxcam runs against the same simulator.
class RoundTripTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // The simulator and the dialog are reset before each test, and the dialog is registered as
        // theApp's main window.
        Fresh();
        headless::Reset();
        ASSERT_TRUE(headless::Create(m_dialog));
        theApp.m_pMainWnd = &m_dialog;
    }
    void TearDown() override {
        // Teardown runs in reverse order: the window is unregistered before the dialog is
        // destroyed.
        theApp.m_pMainWnd = nullptr;
        headless::Destroy(m_dialog);
        CliTest::TearDown();
    }
    // A fresh module of the 8 KiB flash the console was made for.
    void Fresh() {
        Restart();
        // sim::Reset returns a success flag, which is asserted here.
        ASSERT_TRUE(sim::Reset(sim::kSmallestFlashBytes));
    }

    // The dialog the session's typing and clicks go to.
    CVornex_SampleDlg m_dialog;
};

struct Step {
    // Each pair is a control id and its text, typed before the button is clicked.
    std::vector<std::pair<int, std::string>> fields;  // typed first
    int button;
};

TEST_F(RoundTripTest, AConsoleSessionPlaysAgainAsAScriptThatFindsTheOneDifferingRegister) {
    // Every button, each call succeeding; the identification in info's order
    // and the erase between the protection's switches, as the script's
    // commands make them.
    const std::vector<Step> session = {
        {{}, IDC_INITIALIZE},
        {{{IDC_INDEX, "0"}}, IDC_SET_DEVICE_IDX},
        {{}, IDC_GET_IC_TYPE},
        {{}, IDC_BCD_DEVICE},
        {{}, IDC_GET_PID_VID},
        {{}, IDC_GET_FLASH_SIZE},
        {{{IDC_SIZE, "8192"}}, IDC_SET_FLASH_SIZE},
        {{}, IDC_DISABLE_PROTECT},
        {{}, IDC_ERASE_ALL},
        {{}, IDC_ENABLE_PROTECT},
        {{}, IDC_WRITE_FLASH},
        {{{IDC_REG_ADDR, "1FA1"}}, IDC_READ_FLASH},
        {{{IDC_REG_ADDR, "30"}}, IDC_READ_ASIC},
        {{{IDC_CONTEXT, "0031: 5A"}}, IDC_WRITE_ASIC},
        {{{IDC_REG_ADDR, "300A"}}, IDC_READ_SENSOR},
        {{{IDC_CONTEXT, "3100: 7E"}}, IDC_WRITE_SENSOR},
        {{{IDC_SLAVE_ADDR, "A0"}, {IDC_I2C_PARAM, "1"}}, IDC_CONFIGURE_I2C},
        {{{IDC_CONTEXT, "0010: DE AD BE EF"}}, IDC_WRITE_TO_I2C},
        {{{IDC_REG_ADDR, "10"}}, IDC_READ_FROM_I2C},
        {{}, IDC_UNINITIALIZE},
    };
    // Only the console session goes into this trace.
    const std::string record = Path("rec.txt");
    ASSERT_TRUE(sim::SetTrace(record));
    for (const Step& step : session) {
        for (const auto& [field, text] : step.fields) headless::Type(m_dialog, field, text);
        headless::Click(m_dialog, step.button);
    }
    // Every call must have succeeded; any message box captioned "Error" fails the test, naming its
    // text.
    for (const auto& box : headless::MessageBoxes()) EXPECT_NE(box.caption, "Error") << box.text;

    // The script is made with expectations, so each read compares what the console read.
    const CliResult converted = Vnxcam({"script-from-trace", record});
    ASSERT_EQ(converted.status, 0) << converted.err;
    const std::string script = File("check.vnx", converted.out);

    // The replay runs on a fresh module equal to the one the console used, and must make the same
    // calls.
    Fresh();
    const std::string played = Path("run.txt");
    ASSERT_TRUE(sim::SetTrace(played));
    const CliResult run = Vnxcam({"--quiet", "run", script});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(CallLines(played), CallLines(record)) << converted.out;

    // Another module, whose register 30 holds 99.
    Fresh();
    // Written directly through the library on the fresh module, which keeps the value for the run
    // below.
    ASSERT_EQ(VNX_Initialize(), 1);
    ASSERT_NE(VNX_WriteASICRegister(0x30, 0x99), 0);
    ASSERT_EQ(VNX_UnInitialize(), 1);
    const std::vector<std::string> lines = Lines(converted.out);
    // The script holds the console's read of 30 with its expected 00; 99 now makes it differ.
    const auto read = std::find(lines.begin(), lines.end(), "asic read 30 --expect 00");
    ASSERT_NE(read, lines.end()) << converted.out;
    const CliResult differing = Vnxcam({"--quiet", "run", script});
    EXPECT_EQ(differing.status, 1);
    EXPECT_EQ(differing.err, script + ":" + std::to_string(read - lines.begin() + 1) +
                                 ": asic read: not as expected: 0030: read 99, expected 00\n");
}

}  // namespace
