// The files vnxcam writes and reads: outputs through links, what it refuses
// to write over, backups that nothing replaces, temporaries, the files of a
// script checked line by line; and the end of a run that is interrupted or
// cannot write its output.
#include "tests/cli/cli_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// A snapshot of the simulated flash of one device, taken when called, so a value taken before a
// run can be compared with the flash after it.
Bytes Flash(int device = 0) { return sim::DeviceState(device).flash; }

// Reads the whole file as bytes; a missing or unreadable file gives an empty vector, because the
// failed stream ends the iteration at once.
Bytes Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Text(const std::string& path) {
    const Bytes bytes = Contents(path);
    return {bytes.begin(), bytes.end()};
}

// Keeps the permission bits and the setuid, setgid and sticky bits, and drops the file type. stat
// follows links, and a path it cannot stat gives 0.
unsigned Mode(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A prefix test on each logged call. "VNX_SetWriteProtect(0x0)" therefore matches only calls with
// that argument, while a bare function name matches every call to it.
bool Called(const std::vector<std::string>& calls, const std::string& function) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& call) { return call.rfind(function, 0) == 0; });
}

// Lists the bare names, not paths, of the entries directly in folder whose name contains
// ".vnxcam-", in the directory's own order.
std::vector<std::string> Temporaries(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".vnxcam-") != std::string::npos)
            found.push_back(entry.path().filename().string());
    return found;
}

// Each test of this fixture starts with a device whose flash has been written once, in a folder
// that is otherwise empty.
class FilesTest : public CliTest {
public:
    using CliTest::File;
    using CliTest::Path;

protected:
    // Some flash content that is not all FF.
    void SetUp() override {
        CliTest::SetUp();
        // The image is 3000 bytes of 0x5A, so flash read back or backed up from the device differs
        // from erased flash, which is all 0xFF.
        const std::string image = File("pattern.bin", std::string(3000, '\x5A'));
        // ASSERT stops the test here if this write fails, because every later check depends on
        // this content.
        const CliResult written = Vnxcam({"--quiet", "flash", "write", image, "--backup", Path("first.bin"), "--yes"});
        ASSERT_EQ(written.status, 0) << written.err;
        // Removes the backup and the image, so the folder holds only what each case makes and
        // Temporaries sees nothing left over from setup.
        fs::remove(Path("first.bin"));
        fs::remove(image);
    }
};

// Each row makes an output path, runs flash read into it, and checks the exit status and the first
// line of standard error before running its own check.
struct OutputCase {
    std::string name;
    std::function<std::string(FilesTest&)> make;  // gives the output's path
    int status;
    std::string error;  // the first line of standard error, P for the path
    std::function<void(FilesTest&, const std::string&)> check;
};

TEST_F(FilesTest, OutputsAreWrittenThroughLinksAndOnlyIntoRegularFiles) {
    const std::vector<OutputCase> cases = {
        {"a link",
         [](FilesTest& t) {
             // The link's target "store/a.bin" is relative, so it resolves from the folder that
             // holds the link, not from the working directory.
             fs::create_directory(t.Path("store"));
             t.File("store/a.bin", "old");
             fs::create_symlink("store/a.bin", t.Path("a.bin"));
             return t.Path("a.bin");
         },
         0, "",
         [](FilesTest& t, const std::string& path) {
             // The link must still be a link, so the output went through it into store/a.bin and
             // did not replace the link itself.
             EXPECT_TRUE(fs::is_symlink(path));
             EXPECT_EQ(Contents(t.Path("store/a.bin")), Flash());
         }},
        {"a link to no file yet",
         [](FilesTest& t) {
             // A dangling link: the read must create new.bin beside the link.
             fs::create_symlink("new.bin", t.Path("link.bin"));
             return t.Path("link.bin");
         },
         0, "",
         [](FilesTest& t, const std::string& path) {
             EXPECT_TRUE(fs::is_symlink(path));
             EXPECT_EQ(Contents(t.Path("new.bin")), Flash());
         }},
        {"a folder",
         [](FilesTest& t) {
             fs::create_directory(t.Path("adir"));
             return t.Path("adir");
         },
         2, "vnxcam: FILE: P is a folder",
         [](FilesTest&, const std::string& path) { EXPECT_TRUE(fs::is_empty(path)); }},
        {"a FIFO",
         [](FilesTest& t) {
             // The FIFO is refused with status 2 before any call, so no reader is ever needed to
             // keep the open from blocking.
             EXPECT_EQ(mkfifo(t.Path("fifo").c_str(), 0600), 0);
             return t.Path("fifo");
         },
         2, "vnxcam: FILE: P is not a regular file",
         [](FilesTest&, const std::string& path) { EXPECT_TRUE(fs::is_fifo(path)); }},
        {"a file of mode 0600",
         [](FilesTest& t) {
             const std::string path = t.File("private.bin", "old");
             // The output is replaced while its mode stays 0600.
             fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
             return path;
         },
         0, "",
         [](FilesTest&, const std::string& path) {
             EXPECT_EQ(Mode(path), 0600u);
             EXPECT_EQ(Contents(path), Flash());
         }},
        {"a new file under umask 027",
         [](FilesTest& t) {
             // umask is process-wide and is set back in this row's check. A new file made with
             // 0666 under 027 gets 0640.
             umask(027);
             return t.Path("fresh.bin");
         },
         0, "",
         [](FilesTest&, const std::string& path) {
             umask(022);
             EXPECT_EQ(Mode(path), 0640u);
         }},
        {"a file in no folder", [](FilesTest& t) { return t.Path("nodir/x.bin"); }, 1,
         "vnxcam: flash read: cannot create P: No such file or directory",
         [](FilesTest& t, const std::string&) { EXPECT_FALSE(fs::exists(t.Path("nodir"))); }},
        {"the temporaries of a killed run",
         [](FilesTest& t) {
             // Only out.bin's temporary with an all-digit number is removed; the one numbered
             // "12x" and the one belonging to other.bin must stay.
             t.File("out.bin.vnxcam-123456.tmp", "left");
             t.File("out.bin.vnxcam-12x.tmp", "not ours");
             t.File("other.bin.vnxcam-1.tmp", "another file's");
             return t.Path("out.bin");
         },
         0, "",
         [](FilesTest& t, const std::string&) {
             EXPECT_FALSE(fs::exists(t.Path("out.bin.vnxcam-123456.tmp")));
             EXPECT_TRUE(fs::exists(t.Path("out.bin.vnxcam-12x.tmp")));
             EXPECT_TRUE(fs::exists(t.Path("other.bin.vnxcam-1.tmp")));
         }},
    };
    // No Restart runs between rows, so every row reads the flash that SetUp wrote, and all rows
    // share one folder.
    for (const OutputCase& c : cases) {
        const std::string path = c.make(*this);
        const CliResult result = Vnxcam({"--quiet", "flash", "read", path, "--yes"});
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
        std::string error = c.error;
        // Only the first capital P is replaced; no other P comes before it in these messages. A
        // row with an empty error stays "" and matches a quiet run that writes nothing.
        if (const std::size_t at = error.find('P'); at != std::string::npos && !error.empty())
            error.replace(at, 1, path);
        // Without a newline, substr takes the whole of standard error.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), error) << c.name;
        EXPECT_EQ(result.calls.empty(), c.status == 2) << c.name;
        c.check(*this, path);
    }
}

struct BackupCase {
    std::string name;
    std::vector<std::string> command;  // before --backup B --yes
    // Done between saving the backup's temporary and naming it: the file's
    // own check for Ctrl+C, seen by the test.
    std::function<void(const std::string& temporary, const std::string& backup)> meanwhile;
    std::string error;        // B for the backup
    std::string backupHolds;  // "" for no file under its name
};

// Each row saves a backup before writing or erasing, tampers with it before it is named, and
// expects vnxcam to stop without touching the flash.
TEST_F(FilesTest, ABackupIsNeverReplacedAndKeptOnlyWhenItReadsBack) {
    const std::string image = File("image.bin", std::string(100, '\x11'));
    const std::vector<BackupCase> cases = {
        {"flash write, a file appearing under the backup's name",
         {"flash", "write", image},
         [](const std::string&, const std::string& backup) { std::ofstream(backup) << "someone else's"; },
         "vnxcam: flash write: backup: B appeared meanwhile and was left as it is; nothing changed",
         "someone else's"},
        {"flash erase, the same",
         {"flash", "erase"},
         [](const std::string&, const std::string& backup) { std::ofstream(backup) << "someone else's"; },
         "vnxcam: flash erase: backup: B appeared meanwhile and was left as it is; nothing changed",
         "someone else's"},
        {"flash write, the backup changed on the disk",
         {"flash", "write", image},
         [](const std::string& temporary, const std::string&) {
             // Overwrites the first byte of the saved temporary in place with 0x01, keeping its
             // size, so only its contents no longer match the flash.
             std::fstream(temporary, std::ios::in | std::ios::out | std::ios::binary).put('\x01');
         },
         "vnxcam: flash write: backup: B did not read back as written, so it was not kept; nothing changed",
         ""},
    };
    for (const BackupCase& c : cases) {
        Restart();
        const Bytes before = Flash();
        const std::string backup = Path("backup.bin");
        // The first two rows leave someone else's file under the backup's name, so it is removed
        // before each row.
        fs::remove(backup);
        bool done = false;
        // vnxcam polls this as its Ctrl+C check. It never reports an interrupt; it only fires
        // meanwhile once, when a temporary has grown to the full flash size, that is, after the
        // backup is saved and before it is named.
        const auto interrupted = [&] {
            const std::vector<std::string> temporaries = Temporaries(m_folder);
            if (!done && !temporaries.empty() && fs::file_size(m_folder / temporaries[0]) == before.size()) {
                c.meanwhile((m_folder / temporaries[0]).string(), backup);
                done = true;
            }
            return false;
        };
        std::vector<std::string> arguments = c.command;
        for (const char* word : {"--backup", "B", "--yes"})
            arguments.push_back(word == std::string("B") ? backup : word);
        const CliResult result = Vnxcam(arguments, "", {}, interrupted);
        // done shows that the hook fired, so the outcome follows from what meanwhile did.
        EXPECT_TRUE(done) << c.name;
        EXPECT_EQ(result.status, 1) << c.name;
        std::string error = c.error;
        // The search starts at ": backup: " so that it finds the placeholder and no earlier
        // capital B.
        error.replace(error.find('B', error.find(": backup: ")), 1, backup);
        EXPECT_EQ(result.err, error + "\n") << c.name;
        EXPECT_FALSE(Called(result.calls, "VNX_SetWriteProtect")) << c.name;
        EXPECT_EQ(Flash(), before) << c.name;
        EXPECT_EQ(fs::exists(backup) ? Text(backup) : "", c.backupHolds) << c.name;
        // No row may leave a temporary behind.
        EXPECT_TRUE(Temporaries(m_folder).empty()) << c.name;
    }
}

struct ScriptNamesCase {
    std::string script;  // F for the folder, with a slash after it
    int status;
    std::string error;  // the first line of standard error, F and S for the script
};

TEST_F(FilesTest, AScriptsFilesAreCheckedWithTheDeviceAndTheLinesThatWriteThem) {
    // Two devices, so "device 1" and {D} in the scripts select different files.
    sim::SetDevices(2);
    File("m-1.bin", "device 1's");
    File("stale.bin", "old");
    const std::vector<ScriptNamesCase> cases = {
        {"device 1\nflash read F/m-{D}.bin\n", 2,
         "vnxcam: S:2: Replace the existing F/m-1.bin with the flash of the camera? Give --yes to confirm."},
        {"flash read F/m-{D}.bin\n", 0, ""},
        {"flash write F/m-x.bin --backup F/b.bin --yes\nflash write F/m-x.bin --backup F/b.bin --yes\n", 2,
         "S:2: --backup: F/b.bin is the backup that line 1 makes; a backup is never replaced"},
        {"flash read F/r.bin\nflash erase --backup F/r.bin --yes\n", 2,
         "S:2: --backup: F/r.bin is also written by line 1; name a new file"},
        {"flash erase --backup F/e.bin --yes\nflash read F/e.bin --yes\n", 2,
         "S:2: FILE: F/e.bin is the backup that line 1 makes; a backup is never replaced"},
        {"info\nflash read F/twice.bin\nflash read F/twice.bin\n", 2,
         "S:3: FILE: F/twice.bin is also written by line 2; give --yes on this line to replace it"},
        {"flash read F/twice.bin\nflash read F/twice.bin --yes\n", 0, ""},
        {"flash read F/stale.bin --yes\nflash verify F/stale.bin\n", 0, ""},
        {"flash read F/later.bin\nflash verify F/later.bin\nflash write F/later.bin --backup F/c.bin --yes\n", 0, ""},
        {"flash verify F/later2.bin\nflash read F/later2.bin\n", 2,
         "S:1: F/later2.bin: cannot be read: No such file or directory"},
    };
    for (const ScriptNamesCase& c : cases) {
        Restart();
        // Each row starts from a fresh simulator with two devices again.
        sim::SetDevices(2);
        // Replaces the F of each "F/" with the folder's path and keeps the slash, so "F/m-1.bin"
        // becomes "<folder>/m-1.bin".
        const auto fill = [&](std::string text) {
            for (std::size_t at; (at = text.find("F/")) != std::string::npos;) text.replace(at, 1, m_folder.string());
            return text;
        };
        const std::string script = File("script.txt", fill(c.script));
        std::string error = fill(c.error);
        // Replaces the S of the first "S:" with the script's path, giving for example "<script>:2:
        // ..."; rows without an error are left as "".
        if (const std::size_t at = error.find("S:"); at != std::string::npos) error.replace(at, 1, script);
        const CliResult result = Vnxcam({"--quiet", "run", script});
        EXPECT_EQ(result.status, c.status) << c.script << result.err;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), error) << c.script;
        // Status 2 means the whole script was checked and refused before any line ran, so no
        // library call was made.
        EXPECT_EQ(result.calls.empty(), c.status == 2) << c.script;
    }
    // Only the refused first row names m-1.bin, so its contents must be unchanged after all rows.
    EXPECT_EQ(Text(Path("m-1.bin")), "device 1's");
    EXPECT_EQ(Contents(Path("m-x.bin")), Flash());
}

// A file that a line reads is read again when the line runs: one gone by
// then fails that line (exit 1), named as the check names it.
TEST_F(FilesTest, AFileGoneWhenItsLineRunsFailsThatLine) {
    const std::string script = File("script.txt", "flash read " + Path("gone.bin") + "\nflash verify " +
                                                      Path("gone.bin") + "\n");
    FailInNextRun("VNX_ReadFlash", 1);
    const CliResult result = Vnxcam({"--quiet", "run", script, "--keep-going"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find(script + ":2: flash verify: " + Path("gone.bin") +
                              ": cannot be read: No such file or directory\n"),
              std::string::npos)
        << result.err;
}

TEST_F(FilesTest, FlashEraseBacksUpFirst) {
    const Bytes before = Flash();
    // Without --quiet, the success message goes to standard error.
    const CliResult erased = Vnxcam({"flash", "erase", "--backup", Path("b.bin"), "--yes"});
    EXPECT_EQ(erased.status, 0) << erased.err;
    EXPECT_EQ(erased.err, "flash erase: erased; backup in " + Path("b.bin") + "\n");
    EXPECT_EQ(Contents(Path("b.bin")), before);
    EXPECT_EQ(Flash(), Bytes(before.size(), 0xFF));

    // m_calls["VNX_EraseAll"] is already 1 from the erase above, so this fails the simulator's
    // second call overall, the first of the next run.
    FailInNextRun("VNX_EraseAll", 1);
    const CliResult failed = Vnxcam({"flash", "erase", "--backup", Path("c.bin"), "--yes"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "vnxcam: flash erase: the erase failed; the backup is " + Path("c.bin") +
                              " (vnxcam flash write " + Path("c.bin") + " --yes restores it)\n");
    // --backup together with --no-backup is refused before anything runs.
    EXPECT_EQ(Vnxcam({"flash", "erase", "--backup", Path("d.bin"), "--no-backup", "--yes"}).status, 2);
}

TEST_F(FilesTest, TheRestoreHintNamesTheDevice) {
    sim::SetDevices(3);
    const std::string image = File("image.bin", std::string(100, '\x33'));
    // The first selection is a single device given by --device 2; the second is every device.
    for (const std::vector<std::string>& selection :
         {std::vector<std::string>{"--device", "2"}, {"--devices", "all"}}) {
        Restart();
        sim::SetDevices(3);
        // The run's first flash write fails. The expected message puts that failure on device 2
        // for --device and on device 0 for --devices all.
        FailInNextRun("VNX_WriteFlash", 1);
        std::vector<std::string> arguments = selection;
        for (const std::string& word :
             {std::string("--quiet"), std::string("flash"), std::string("write"), image, std::string("--backup"),
              Path("b{D}-" + selection[0] + ".bin"), std::string("--yes")})
            arguments.push_back(word);
        const CliResult result = Vnxcam(arguments);
        EXPECT_EQ(result.status, 1);
        const std::string first = selection[0] == "--device" ? "vnxcam: " : "vnxcam: device 0: ";
        const std::string device = selection[0] == "--device" ? "2" : "0";
        const std::string used = Path("b" + device + "-" + selection[0] + ".bin");
        EXPECT_NE(result.err.find(first), std::string::npos) << result.err;
        // The restore hint always carries --device with the number, even when the run selected all
        // devices.
        EXPECT_NE(result.err.find("the backup is " + used + " (vnxcam --device " + device + " flash write " + used +
                                  " --yes restores it)"),
                  std::string::npos)
            << result.err;
    }
}

struct StopCase {
    std::string name;
    std::vector<std::string> arguments;
    Streams streams;
    bool interrupt;  // from the 10th write on
    bool touched;    // stopped after switching the protection off
    int status;
    std::string error;  // the last line of standard error, B for the backup
};

TEST_F(FilesTest, ARunStoppedBySignalOrUnwritableOutputProtectsAndShutsDown) {
    const std::string image = File("image.bin", std::string(4096, '\x42'));
    const std::string backup = Path("b.bin");
    const std::string hint = "the backup is " + backup + " (vnxcam flash write " + backup + " --yes restores it)";
    // In the SIGTERM row, the interrupt is seen after 10 writes of 64 bytes, so the module is
    // written up to 10 × 64 = 640 = 0x280. 143 is the status expected for SIGTERM.
    const std::vector<StopCase> cases = {
        {"SIGTERM",
         {"--quiet", "flash", "write", image, "--backup", backup, "--yes"},
         {.interruptStatus = 143, .interruptName = "SIGTERM"},
         true,
         true,
         143,
         "vnxcam: interrupted by SIGTERM; the module is partly written, up to 0x280; " + hint},
        {"standard error fails during the write",
         {"flash", "write", image, "--backup", backup, "--yes"},
         {.errFailsAfter = "\rwrit"},  // in the middle of the writing's first progress line
         false,
         true,
         1,
         ""},
        {"standard output full",
         {"asic", "read", "0", "4096"},
         {.outLimit = 0},
         false,
         false,
         1,
         "vnxcam: cannot write to standard output"},
        {"standard output's flush fails",
         {"asic", "read", "0", "4"},
         {{}, {}, true},
         false,
         false,
         1,
         "vnxcam: cannot write to standard output"},
        {"JSON onto a full disk",
         {"--json", "info"},
         {.outLimit = 0},
         false,
         false,
         1,
         "vnxcam: cannot write to standard output"},
        {"the flash onto a full disk",
         {"flash", "read", "-"},
         {.outLimit = 1000},
         false,
         false,
         1,
         "vnxcam: cannot write to standard output"},
        {"a full disk in a script",
         {"--quiet", "run", File("s.txt", "asic read 0 2\nasic write 0 1\n")},
         {.outLimit = 0},
         false,
         false,
         1,
         "vnxcam: cannot write to standard output"},
    };
    for (const StopCase& c : cases) {
        Restart();
        fs::remove(backup);
        // m_streams is taken, and reset, by the next Vnxcam call only.
        m_streams = c.streams;
        // Reports an interrupt only in rows that ask for one, once at least 10 VNX_WriteFlash
        // calls have been logged.
        const auto interrupted = [&] {
            return c.interrupt &&
                   std::count_if(sim::CallLog().begin(), sim::CallLog().end(),
                                 [](const std::string& call) { return call.rfind("VNX_WriteFlash", 0) == 0; }) >= 10;
        };
        // Standard error counts as a console, which the row that fails in the middle of a "\r"
        // progress line relies on.
        const CliResult result = Vnxcam(c.arguments, "", {false, true}, interrupted);
        EXPECT_EQ(result.status, c.status) << c.name;
        // Drops one trailing newline and keeps the text after the last remaining one; "a\nb\n"
        // gives "b".
        std::string last = result.err.substr(0, result.err.size() - (result.err.empty() ? 0 : 1));
        last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
        // A row with an empty error, one whose standard error fails, has no last line worth
        // checking.
        if (!c.error.empty()) {
            EXPECT_EQ(last, c.error) << c.name << ": " << result.err;
        }
        // Every run, however it stopped, ends by uninitializing the library.
        EXPECT_EQ(result.calls.back(), kUninit) << c.name;
        EXPECT_TRUE(sim::DeviceState(0).writeProtected) << c.name;
        EXPECT_FALSE(Called(result.calls, "VNX_WriteASICRegister")) << c.name;
        EXPECT_EQ(Called(result.calls, "VNX_SetWriteProtect(0x0)"), c.touched) << c.name;
        const auto writes = std::count_if(result.calls.begin(), result.calls.end(),
                                          [](const std::string& call) { return call.rfind("VNX_WriteFlash", 0) == 0; });
        // Every stopped write ends before the 64th block.
        EXPECT_LT(writes, 4096 / 64) << c.name << ": stopped before the last block";
        // No CRC-32 report is printed after a stop.
        EXPECT_EQ(result.err.find("CRC-32"), std::string::npos) << c.name;
    }
}

}  // namespace
