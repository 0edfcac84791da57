// vnxcam flash read, write and verify against the simulator: round trips,
// NOR flash, a failure at each step, refused inputs, several devices.
#include "tests/cli/cli_fixture.h"
#include "tests/cli/flash_bytes.h"

#include <nlohmann/json.hpp>

#include "cli/camera/camera.h"
#include "cli/engines/register_transfers.h"
#include "device/VnxCamLib.h"

#include <algorithm>
#include <optional>
#include <random>

namespace {

// Formats a value as uppercase hex with no prefix, so 0x123 gives "123"; callers add "0x"
// themselves. Sixteen chars hold the eight digits of any 32-bit value plus the terminator.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Returns the simulated device's flash by value, so a snapshot taken before a command still holds
// the old bytes when it is later compared with one taken after.
Bytes Flash(int device = 0) { return sim::DeviceState(device).flash; }

// Keeps the trace lines that start with the function name followed by "(", in their original
// order. The parenthesis stops one name from matching a longer name that begins with it.
std::vector<std::string> CallsOf(const std::vector<std::string>& calls, const std::string& function) {
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.rfind(function + "(", 0) == 0) found.push_back(call);
    return found;
}

// The address and count of a VNX_ReadFlash or VNX_WriteFlash trace line.
std::pair<std::uint32_t, std::uint32_t> Span(const std::string& call) {
    // The address runs from just past "(" up to the first comma, and the count starts two
    // characters after that comma, skipping ", ". Both are parsed as hex; stoul with base 16
    // accepts a leading "0x" and stops at the first non-hex character. For example,
    // "VNX_WriteFlash(0x400, 0x40" gives {0x400, 0x40}.
    const std::size_t open = call.find('(');
    const std::size_t comma = call.find(',', open);
    return {static_cast<std::uint32_t>(std::stoul(call.substr(open + 1, comma - open - 1), nullptr, 16)),
            static_cast<std::uint32_t>(std::stoul(call.substr(comma + 2), nullptr, 16))};
}

// Fixture for the flash tests. It adds a way to put a full random image into the simulator's flash
// before a test runs.
class FlashTest : public CliTest {
protected:
    // Fills device 0's flash with random bytes, as a module that holds a
    // firmware image.
    void Fill(unsigned seed) {
        // The image is exactly as long as the flash, so every byte is replaced. "--erase always"
        // forces an erase whatever the flash held before. The backup is deleted afterwards, which
        // leaves fill.bin as the only file that later directory counts expect.
        const std::string image = File("fill.bin", Text(RandomBytes(Flash().size(), seed)));
        ASSERT_EQ(Vnxcam({"--quiet", "flash", "write", image, "--erase", "always", "--backup", Path("fill-backup.bin"),
                          "--yes"})
                      .status,
                  0);
        std::filesystem::remove(Path("fill-backup.bin"));
    }
};

// One round-trip case: the image's start address, its length in bytes, and the value passed as
// --block, which sets the largest size of each write call.
struct RoundTrip {
    std::uint32_t at;
    std::uint32_t length;
    std::uint32_t block;
};

TEST_F(FlashTest, WriteVerifyAndReadBackRandomImages) {
    // The cases cover a single byte, block size 1 at an odd address, the whole 64 KiB flash, a
    // tail ending exactly at 0x10000 (0xFF00 + 256), an unaligned start inside a 512-byte block,
    // and an image exactly one block long.
    const std::vector<RoundTrip> cases = {
        {0, 1, 64}, {0x123, 777, 1}, {0, 65536, 512}, {0xFF00, 256, 64}, {0x1001, 3001, 512}, {0x8000, 64, 64},
    };
    // The seed is advanced twice per case, so the filled flash and the image written over it come
    // from different random streams.
    unsigned seed = 1;
    for (const RoundTrip& c : cases) {
        const std::string row = std::to_string(c.at) + "+" + std::to_string(c.length) + "/" + std::to_string(c.block);
        Restart();
        Fill(seed++);
        const Bytes before = Flash();
        const Bytes image = RandomBytes(c.length, seed++);
        const std::string file = File("image.bin", Text(image));
        // --at takes hex. Elsewhere "400" alone also means 0x400, so the "0x" prefix here is
        // optional, not required.
        const std::string at = "0x" + Hex(c.at);
        const CliResult written = Vnxcam({"--quiet", "flash", "write", file, "--at", at, "--block",
                                          std::to_string(c.block), "--backup", Path("backup.bin"), "--yes"});
        ASSERT_EQ(written.status, 0) << row << written.err;
        // Only [at, at + length) may change; every byte outside that range must still match the
        // snapshot taken before the write.
        Bytes expected = before;
        std::copy(image.begin(), image.end(), expected.begin() + c.at);
        EXPECT_EQ(Flash(), expected) << row;
        // The backup is the whole flash as it was before the write, not just the part the image
        // covers.
        EXPECT_EQ(Contents(Path("backup.bin")), before) << row;
        // Each write call must start on a multiple of the block size and carry at most one block.
        // For example, with block 512 and at 0x1001 the first write starts at 0x1000, not at
        // 0x1001.
        for (const std::string& call : CallsOf(written.calls, "VNX_WriteFlash")) {
            const auto [address, count] = Span(call);
            EXPECT_EQ(address % c.block, 0u) << row << call;
            EXPECT_LE(count, c.block) << row << call;
        }
        // Reads are capped at 512 bytes per call, whatever value --block has.
        for (const std::string& call : CallsOf(written.calls, "VNX_ReadFlash"))
            EXPECT_LE(Span(call).second, 512u) << call;
        // The command must switch write protection back on after a successful write.
        EXPECT_TRUE(sim::DeviceState(0).writeProtected) << row;

        const CliResult verified = Vnxcam({"flash", "verify", file, "--at", at});
        EXPECT_EQ(verified.status, 0) << row << verified.err;
        // The rfind at position 0 is a prefix test: the output must begin with the byte count and
        // "CRC-32".
        EXPECT_EQ(verified.out.rfind("verified " + std::to_string(c.length) + " bytes, CRC-32 ", 0), 0u)
            << verified.out;

        const CliResult read =
            Vnxcam({"flash", "read", Path("back.bin"), "--at", at, "--length", std::to_string(c.length)});
        EXPECT_EQ(read.status, 0) << row << read.err;
        EXPECT_EQ(Contents(Path("back.bin")), image) << row;
        // Verify and read cover the same bytes, so the CRC text after "CRC-32" must match in both
        // outputs.
        EXPECT_EQ(verified.out.substr(verified.out.find("CRC-32")), read.out.substr(read.out.find("CRC-32"))) << row;
        // Both files are removed so the next case can reuse the names; --backup refuses a file
        // that already exists.
        std::filesystem::remove(Path("back.bin"));
        std::filesystem::remove(Path("backup.bin"));
    }
}

TEST_F(FlashTest, AWholeReadIsTheFlashSizeInCallsOf512) {
    Fill(7);
    const CliResult read = Vnxcam({"--quiet", "flash", "read", Path("all.bin")});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(Contents(Path("all.bin")), Flash());
    // 65536 bytes read 512 bytes per call take exactly 128 calls.
    EXPECT_EQ(CallsOf(read.calls, "VNX_ReadFlash").size(), 128u);
    // The size query must be the second library call, straight after the session's opening call.
    EXPECT_EQ(read.calls[1], "VNX_GetFlashSize() = 65536");
}

TEST_F(FlashTest, NorFlashErasesOnlyWhereABitMustBeSet) {
    // On NOR flash a write can only clear bits; only an erase sets them back to 1. The write plan
    // has to account for this.
    sim::SetNorFlash(true);
    Fill(11);
    const Bytes before = Flash();
    // Only clears bits: written without an erase, only the blocks that change.
    Bytes clearing = Slice(before, 0x400, 1000);
    // AND with 0x5A can only turn 1 bits into 0, so this image can be written without an erase.
    for (auto& byte : clearing) byte &= 0x5A;
    const std::string clear = File("clear.bin", Text(clearing));
    const CliResult cleared =
        Vnxcam({"--quiet", "flash", "write", clear, "--at", "400", "--backup", Path("b1.bin"), "--yes"});
    EXPECT_EQ(cleared.status, 0) << cleared.err;
    EXPECT_TRUE(CallsOf(cleared.calls, "VNX_EraseAll").empty());
    EXPECT_EQ(Slice(Flash(), 0x400, 1000), clearing);
    // The 1000 bytes from 0x400 end at 0x7E7. In blocks of 64 bytes that spans blocks 16 to 31,
    // which is 16 blocks. So at most 16 writes are allowed, and blocks that did not change may be
    // skipped.
    EXPECT_LE(CallsOf(cleared.calls, "VNX_WriteFlash").size(), 16u);

    // A block write that fails without an erase may have cleared bits of
    // that block already.
    for (auto& byte : clearing) byte &= 0x0F;
    // Makes the first block write of the next run fail. No erase happened first, so the error must
    // say the other blocks are unchanged.
    FailInNextRun("VNX_WriteFlash", 1);
    const CliResult partly = Vnxcam({"--quiet", "flash", "write", File("clear2.bin", Text(clearing)), "--at", "400",
                                     "--backup", Path("b0.bin"), "--yes"});
    EXPECT_EQ(partly.status, 1);
    EXPECT_NE(partly.err.find("writing the block at 0x400 failed; the module holds what it held before but the "
                              "block at 0x400 may be partly written; the backup is "),
              std::string::npos)
        << partly.err;

    // Sets bits: erased, then the whole merged image written; what lies
    // outside the file keeps its old bytes.
    const Bytes beforeSetting = Flash();
    // All-0xFF bytes over random data must set bits, which forces an erase followed by a rewrite
    // of the merged full image.
    Bytes setting(300, 0xFF);
    const std::string set = File("set.bin", Text(setting));
    const CliResult erased =
        Vnxcam({"--quiet", "flash", "write", set, "--at", "2000", "--backup", Path("b2.bin"), "--yes"});
    EXPECT_EQ(erased.status, 0) << erased.err;
    EXPECT_EQ(CallsOf(erased.calls, "VNX_EraseAll").size(), 1u);
    Bytes expected = beforeSetting;
    // "--at 2000" is hex, so the 300 bytes of 0xFF land at 0x2000.
    std::fill(expected.begin() + 0x2000, expected.begin() + 0x2000 + 300, 0xFF);
    EXPECT_EQ(Flash(), expected);

    // Never erasing: a write that must set bits fails before anything
    // changes, and the dry run says so too.
    const Bytes beforeNever = Flash();
    // The image is 300 bytes of 0xFF written at 0. Any flash byte there that is not already 0xFF
    // has a 0 bit that would have to be set, and the error must report how many such bytes there
    // are.
    const Bytes first = Slice(beforeNever, 0, 300);
    std::size_t setBits = 0;
    for (const std::uint8_t byte : first) setBits += byte != 0xFF;
    const std::string message =
        "vnxcam: flash write: --erase never, but " + std::to_string(setBits) + " bytes must set a bit, the first at 0x";
    // The refusal must be the same with and without --dry-run: status 1, the same message, no
    // change to protection, no backup file and no change to the flash.
    for (const bool dryRun : {false, true}) {
        std::vector<std::string> arguments = {"--quiet", "flash",    "write",        set,    "--erase",
                                              "never",   "--backup", Path("b3.bin"), "--yes"};
        if (dryRun) arguments.push_back("--dry-run");
        const CliResult never = Vnxcam(arguments);
        EXPECT_EQ(never.status, 1) << dryRun;
        EXPECT_EQ(never.err.substr(0, message.size()), message) << never.err;
        EXPECT_NE(never.err.find("(only an erase sets bits); nothing changed\n"), std::string::npos) << never.err;
        EXPECT_TRUE(CallsOf(never.calls, "VNX_SetWriteProtect").empty()) << dryRun;
        // Only the dry run prints its plan (which begins "Erase: no") before failing. The real run
        // prints nothing to standard output.
        EXPECT_EQ(never.out.find("Erase: no\r\n") == 0, dryRun) << never.out;
        EXPECT_EQ(Flash(), beforeNever);
        EXPECT_FALSE(std::filesystem::exists(Path("b3.bin")));
    }
}

// One injected failure: which library function fails, which call of it fails, a piece of text the
// error must contain, and whether the run had already switched protection off when it failed.
struct FaultCase {
    std::string function;
    std::uint64_t call;       // counted from the start of the write's run
    std::string message;      // a part of the error
    bool protectionSwitched;  // whether it got as far as switching protection off
};

TEST_F(FlashTest, AFailureAtEachStepLeavesProtectionOnAndTheBackupRestores) {
    // A 4 KiB image over a random flash, needing an erase: 128 backup reads,
    // 1 erase, 64 block writes, 128 verify reads.
    const std::vector<FaultCase> cases = {
        {"VNX_ReadFlash", 5, "reading the flash at 0x800 failed; nothing changed", false},
        {"VNX_SetWriteProtect", 1, "the library refused to switch the write protection off", true},
        {"VNX_EraseAll", 1, "the erase failed; the module may be partly erased", true},
        {"VNX_WriteFlash", 1,
         "writing the block at 0x0 failed; the module is erased but the block at 0x0 may be partly written;", true},
        {"VNX_WriteFlash", 30,
         "writing the block at 0x740 failed; the module is partly written, up to 0x740, and the block at 0x740 may be "
         "partly written;",
         true},
        {"VNX_ReadFlash", 128 + 40, "reading back the flash at 0x4E00 failed; the module is written and unverified",
         true},
        {"VNX_SetWriteProtect", 2,
         "switching the write protection back on failed; the module holds the new image, verified", true},
    };
    // Each case rebuilds the same starting state: a restart, a fill with seed 5, and the same 4
    // KiB image written at 0x700.
    const Bytes image = RandomBytes(4096, 99);
    for (const FaultCase& c : cases) {
        // The worked addresses below assume 512 bytes per read and 64 per write. The 5th backup
        // read starts at 4 × 512 = 0x800. After the erase the whole image is written from 0, so
        // the 30th write starts at 29 × 64 = 0x740. The 40th verify read starts at 39 × 512 =
        // 0x4E00.
        const std::string row = c.function + " " + std::to_string(c.call);
        Restart();
        Fill(5);
        const Bytes before = Flash();
        const std::string file = File("image.bin", Text(image));
        // The case's index goes into the backup name, so each run gets a file that does not exist
        // yet.
        const std::string backup = Path("backup-" + std::to_string(&c - cases.data()) + ".bin");
        FailInNextRun(c.function, c.call);
        const CliResult result =
            Vnxcam({"--quiet", "flash", "write", file, "--at", "700", "--backup", backup, "--yes"});
        EXPECT_EQ(result.status, 1) << row;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << row << ": " << result.err;
        const std::vector<std::string> protection = CallsOf(result.calls, "VNX_SetWriteProtect");
        // Protection calls must appear exactly when the case expects protection to have been
        // switched. If they don't, the other checks cannot be trusted, so the case is reported as
        // a failure and skipped.
        if (protection.empty() == c.protectionSwitched) {
            ADD_FAILURE() << row << ": " << protection.size() << " protection calls";
            continue;
        }
        // A failure while taking the backup must leave the flash untouched and must not leave a
        // partial backup file.
        if (!c.protectionSwitched) {
            EXPECT_EQ(Flash(), before) << row;
            EXPECT_FALSE(std::filesystem::exists(backup)) << row;
            continue;
        }
        // Whatever step failed, the last protection call must be the one that switches protection
        // back on (0x1).
        EXPECT_EQ(protection.back().rfind("VNX_SetWriteProtect(0x1)", 0), 0u) << row;
        EXPECT_NE(result.err.find("the backup is " + backup + " (vnxcam flash write " + backup + " --yes restores it)"),
                  std::string::npos)
            << row << ": " << result.err;
        // The faults are cleared before the restore so that the restore itself runs with no
        // injected failure.
        sim::ClearFaults();
        if (!sim::DeviceState(0).writeProtected) continue;  // the last case: the library never switched it back
        // Writing the backup back without --at puts it at address 0 over the whole flash, which
        // must bring back the bytes from before the failed write.
        const CliResult restored =
            Vnxcam({"--quiet", "flash", "write", backup, "--backup", Path("again.bin"), "--yes"});
        EXPECT_EQ(restored.status, 0) << row << restored.err;
        EXPECT_EQ(Flash(), before) << row;
        std::filesystem::remove(Path("again.bin"));
    }
}

// value over the addresses [start, start + length).
struct ByteRange {
    // The first address covered by the range.
    std::uint32_t start;
    // How many bytes the range covers.
    std::uint32_t length;
    // The byte value written across the whole range.
    std::uint8_t value;
};

struct VerifyCase {
    std::vector<ByteRange> image;    // the image written at 0 over an erased flash
    std::vector<ByteRange> dropped;  // bytes the flash turns to once the backup is read
    // The exit status the write must return.
    int status;
    std::string message;  // the error, empty for none
    // The address expected in the JSON "first_difference" field, or none when the JSON should hold
    // null.
    std::optional<std::uint32_t> firstDifference;
    // The number of differing bytes expected in the JSON output.
    std::uint64_t differingBytes;
};

// Builds an image as long as the furthest end of any range. Gaps are filled with 0xFF, the erased
// value, and later ranges overwrite earlier ones. For example, {0, 0x200, 0x5A} and {0x400, 0x200,
// 0} give 0x600 bytes, with 0x200 to 0x3FF left as 0xFF.
Bytes Filled(const std::vector<ByteRange>& fills) {
    std::uint32_t length = 0;
    for (const ByteRange& range : fills) length = std::max(length, range.start + range.length);
    Bytes bytes(length, 0xFF);
    for (const ByteRange& range : fills) std::fill_n(bytes.begin() + range.start, range.length, range.value);
    return bytes;
}

TEST_F(FlashTest, TheVerifyWithoutAnEraseFindsADifferenceInAnyRunOfBlocks) {
    // NOR flash that loses bits behind vnxcam's back, after the plan was
    // made: the blocks there read back different. The blocks written are
    // read back as runs of adjacent blocks; 0x200-0x3FF is not written, so
    // 0x000 and 0x400 are two runs.
    const std::vector<VerifyCase> cases = {
        {{{0, 0x200, 0x5A}, {0x400, 0x200, 0x00}},
         {{0, 0x200, 0x00}},
         1,
         "verify: first difference at 0x0, 512 differing bytes",
         0,
         512},
        {{{0, 0x200, 0x5A}, {0x400, 0x200, 0x5A}},
         {{0x400, 0x200, 0x00}},
         1,
         "verify: first difference at 0x400, 512 differing bytes",
         0x400,
         512},
        {{{0, 0x200, 0x5A}, {0x400, 0x200, 0x5A}, {0x1000, 0x10, 0x00}},
         {{0, 0x200, 0x00}, {0x400, 0x200, 0x00}},
         1,
         "verify: first difference at 0x0, 1024 differing bytes",
         0,
         1024},
        {{{0, 0x200, 0x5A}, {0x400, 0x200, 0x5A}}, {}, 0, "", std::nullopt, 0},
    };
    for (const VerifyCase& c : cases) {
        const std::string row = ::testing::PrintToString(c.message);
        for (const bool json : {false, true}) {
            // Each run starts from a fresh simulated flash of 8192 bytes in NOR mode, and the
            // recorded calls are cleared.
            sim::Reset(8192);
            sim::SetNorFlash(true);
            m_calls.clear();
            const std::string file = File("new.bin", Text(Filled(c.image)));
            std::vector<std::string> arguments = {"flash",   "write", file,       "--erase",     "never",
                                                  "--block", "512",   "--backup", Path("b.bin"), "--yes"};
            if (json) arguments.insert(arguments.begin(), "--json");
            bool dropped = false;
            // Runs as the command's poll callback. The first time the log shows protection
            // switched off, it clears the dropped ranges' bits by writing to the library directly.
            // The backup has been read and the plan made by then. It always returns false, so the
            // command is never interrupted.
            const auto drop = [&] {
                const auto& log = sim::CallLog();
                if (dropped || std::find(log.begin(), log.end(), "VNX_SetWriteProtect(0x0) = 1") == log.end())
                    return false;
                dropped = true;
                for (const ByteRange& range : c.dropped) {
                    const Bytes lost(range.length, range.value);
                    // On NOR flash this only clears bits. When vnxcam later writes 0x5A over 0x00,
                    // the byte stays 0x00 and reads back different.
                    VNX_WriteFlash(range.start, static_cast<std::int32_t>(range.length), lost.data());
                }
                return false;
            };
            const CliResult result = Vnxcam(arguments, "", {}, drop);
            std::filesystem::remove(Path("b.bin"));
            EXPECT_EQ(result.status, c.status) << row << json << result.err;
            if (c.message.empty()) {
                EXPECT_EQ(result.err, "") << row;
            } else {
                // Only the text before the first ';' is compared, which leaves out the part about
                // the backup.
                EXPECT_EQ(result.err.substr(0, result.err.find(';')), "vnxcam: flash write: " + c.message)
                    << row << json;
            }
            if (!json) continue;
            const auto object = nlohmann::json::parse(result.out);
            EXPECT_EQ(object["ok"], c.status == 0) << row;
            EXPECT_EQ(object["first_difference"], c.firstDifference ? nlohmann::json(*c.firstDifference) : nullptr)
                << row;
            EXPECT_EQ(object["differing_bytes"], c.differingBytes) << row;
            // Consistency check on the output itself: any non-zero count of differing bytes must
            // come with ok set to false.
            if (object["differing_bytes"].get<std::uint64_t>() > 0) {
                EXPECT_EQ(object["ok"], false) << row;
            }
        }
    }
}

TEST_F(FlashTest, AFailedReadLeavesNoFileAndAnExistingOneUntouched) {
    Fill(3);
    // The 37th read starts at 36 × 512 = 0x4800, which the message must name.
    FailInNextRun("VNX_ReadFlash", 37);
    const CliResult fresh = Vnxcam({"flash", "read", Path("new.bin")});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.err,
              "vnxcam: flash read: reading the flash at 0x4800 failed; " + Path("new.bin") + " not written\n");
    EXPECT_FALSE(std::filesystem::exists(Path("new.bin")));
    // A failed read must leave nothing in the folder but fill.bin; no temporary file may remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), {}), 1) << "fill.bin only, no temporary";

    const std::string kept = File("kept.bin", "old");
    FailInNextRun("VNX_ReadFlash", 37);
    // A failing read with --yes must still leave the existing file holding "old".
    EXPECT_EQ(Vnxcam({"flash", "read", kept, "--yes"}).status, 1);
    EXPECT_EQ(Text(Contents(kept)), "old");
    // Without --yes an existing file is refused with status 2 before any read is made.
    EXPECT_EQ(Vnxcam({"flash", "read", kept}).status, 2) << "replaced only with --yes";
    EXPECT_EQ(Text(Contents(kept)), "old");
    EXPECT_EQ(Vnxcam({"--quiet", "flash", "read", kept, "--yes"}).status, 0);
    EXPECT_EQ(Contents(kept), Flash());
}

struct RefusedCase {
    std::vector<std::string> arguments;
    std::string message;
    // True when the refusal needs the flash size. The expected trace is then a session that only
    // asks for the size; otherwise no library calls at all.
    bool calls;  // initialized and asked the flash size before refusing
};

TEST_F(FlashTest, RefusedInputsChangeNothing) {
    const std::string image = File("image.bin", Text(RandomBytes(4096, 8)));
    const std::string whole = File("whole.bin", Text(RandomBytes(65536, 9)));
    const std::string empty = File("empty.bin", "");
    const std::string existing = File("existing.bin", "x");
    const std::vector<RefusedCase> cases = {
        {{"flash", "write", whole, "--at", "1", "--yes"},
         "flash write: " + whole + ": 65536 bytes at 0x1 do not fit in the flash of 65536 bytes; nothing changed",
         true},
        {{"flash", "write", image, "--at", "F001", "--yes"},
         "flash write: " + image + ": 4096 bytes at 0xF001 do not fit in the flash of 65536 bytes; nothing changed",
         true},
        {{"flash", "verify", image, "--at", "10000"},
         "flash verify: " + image + ": 4096 bytes at 0x10000 do not fit in the flash of 65536 bytes",
         true},
        {{"flash", "read", Path("out.bin"), "--at", "10000"},
         "flash read: --at: 0x10000 is beyond the flash of 65536 bytes",
         true},
        {{"flash", "read", Path("out.bin"), "--at", "FF00", "--length", "257"},
         "flash read: --length: 257 bytes at 0xFF00 run past the flash of 65536 bytes",
         true},
        {{"flash", "write", empty, "--yes"}, empty + ": is empty", false},
        {{"flash", "write", Path("missing.bin"), "--yes"},
         Path("missing.bin") + ": cannot be read: No such file or directory",
         false},
        {{"flash", "verify", Path("missing.bin")},
         Path("missing.bin") + ": cannot be read: No such file or directory",
         false},
        {{"flash", "write", "-", "--yes"}, "-: is empty", false},
        {{"flash", "write", image, "--backup", existing, "--yes"},
         "--backup: " + existing + " exists; name a new file",
         false},
        {{"flash", "write", image, "--block", "513", "--yes"}, "--block: 513 is out of range (1 to 512)", false},
        {{"flash", "write", image, "--erase", "sometimes", "--yes"},
         "--erase: 'sometimes' is none of auto, always and never",
         false},
        {{"flash", "write", image}, "Write " + image + " into the flash of the camera? Give --yes to confirm.", false},
        {{"--devices", "all", "flash", "read", Path("out.bin")},
         "FILE: with --devices it must hold {D}, so that no device's file replaces another's",
         false},
        {{"--devices", "0,1", "flash", "write", image, "--backup", Path("b.bin"), "--yes"},
         "--backup: with --devices it must hold {D}, so that no device's file replaces another's",
         false},
        {{"--json", "flash", "read", "-"},
         "flash read: FILE - (standard output) goes with neither --devices nor --json",
         false},
        {{"flash", "read", existing},
         "Replace the existing " + existing + " with the flash of the camera? Give --yes to confirm.",
         false},
    };
    Fill(4);
    const Bytes before = Flash();
    // Every case must exit with status 2, show the expected first line of the error, make only the
    // expected calls, leave the flash as it was and create no out.bin.
    for (const RefusedCase& c : cases) {
        const std::string row = ::testing::PrintToString(c.arguments);
        const CliResult result = Vnxcam(c.arguments);
        EXPECT_EQ(result.status, 2) << row;
        const std::string shown = result.err.substr(0, result.err.find('\n'));
        EXPECT_EQ(shown, "vnxcam: " + c.message) << row;
        // The trace of a session whose only library work is the size query.
        const std::vector<std::string> sizeOnly = Session({"VNX_GetFlashSize() = 65536"});
        EXPECT_EQ(result.calls, c.calls ? sizeOnly : std::vector<std::string>{}) << row;
        EXPECT_EQ(Flash(), before) << row;
        EXPECT_FALSE(std::filesystem::exists(Path("out.bin"))) << row;
    }
    // No refused case may overwrite the existing file.
    EXPECT_EQ(Text(Contents(existing)), "x");
}

struct InputCase {
    std::vector<std::string> arguments;
    std::string input;
    Console console;
    std::string message;  // on standard error, or in serve's answer
};

TEST_F(FlashTest, ImagesFromStandardInput) {
    Fill(30);
    // "-" as the file sends the 3000 bytes read from 0x100 to standard output, so read.out holds
    // them.
    const CliResult read = Vnxcam({"--quiet", "flash", "read", "-", "--at", "100", "--length", "3000"});
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(Vnxcam({"flash", "verify", "-", "--at", "100"}, read.out).status, 0) << "read - | verify -";
    std::string changed = read.out;
    // Flipping one bit of byte 7 must be reported at 0x100 + 7 = 0x107, as a single differing
    // byte.
    changed[7] ^= 1;
    EXPECT_EQ(Vnxcam({"flash", "verify", "-", "--at", "100"}, changed).err,
              "vnxcam: flash verify: first difference at 0x107, 1 differing byte\n");

    const Bytes image = RandomBytes(3000, 31);
    const CliResult written =
        Vnxcam({"--quiet", "flash", "write", "-", "--at", "200", "--backup", Path("b.bin"), "--yes"}, Text(image));
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(Slice(Flash(), 0x200, 3000), image);

    // Both lines of the script read the image from standard input, so the second one has nothing
    // left and must be refused.
    const std::string twice = File("twice.txt", "flash verify - --at 200\nflash verify - --at 200\n");
    const std::vector<InputCase> cases = {
        {{"flash", "write", "-", "--backup", Path("c.bin")},
         Text(image),
         {true, true},
         "vnxcam: Write the image from standard input into the flash of the camera? Give --yes to confirm.\n"},
        {{"run", "-"}, "flash write - --yes\n", {}, "-:1: flash write: FILE -: standard input already holds the script\n"},
        {{"run", twice},
         Text(image),
         {},
         twice + ":2: flash verify: FILE -: standard input already holds the image of line 1\n"},
        {{"serve"},
         R"({"id": 1, "args": ["flash", "verify", "-"]})" "\n",
         {},
         R"({"id":1,"ok":false,"exit":2,"error":"flash verify: FILE -: standard input already holds the requests","simulated":true})"
         "\n"},
    };
    const Bytes before = Flash();
    for (const InputCase& c : cases) {
        const CliResult result = Vnxcam(c.arguments, c.input, c.console);
        const std::string row = ::testing::PrintToString(c.arguments);
        // serve answers on standard output and exits 0. Every other case reports on standard error
        // with status 2.
        EXPECT_EQ(c.arguments[0] == "serve" ? result.out : result.err, c.message) << row;
        EXPECT_EQ(result.status, c.arguments[0] == "serve" ? 0 : 2) << row;
        EXPECT_EQ(Flash(), before) << row;
        // None of the refused writes may have created the backup named in its arguments.
        EXPECT_FALSE(std::filesystem::exists(Path("c.bin"))) << row;
    }
}

TEST_F(FlashTest, OneImageToThreeDevices) {
    sim::SetDevices(3);
    const Bytes image = RandomBytes(5000, 21);
    const std::string file = File("image.bin", Text(image));
    // "{D}" is replaced by each device's number, so the three backups go to dev0.bin, dev1.bin and
    // dev2.bin.
    const CliResult written = Vnxcam({"--devices", "all", "--quiet", "flash", "write", file, "--at", "100", "--backup",
                                      Path("dev{D}.bin"), "--yes"});
    EXPECT_EQ(written.status, 0) << written.err;
    for (int device = 0; device < 3; ++device) {
        EXPECT_EQ(Slice(Flash(device), 0x100, 5000), image) << device;
        EXPECT_TRUE(std::filesystem::exists(Path("dev" + std::to_string(device) + ".bin"))) << device;
    }
    const CliResult verified = Vnxcam({"--devices", "all", "--json", "flash", "verify", file, "--at", "100"});
    EXPECT_EQ(verified.status, 0);
    std::istringstream lines(verified.out);
    std::string found;
    std::getline(lines, found);
    // With --json and --devices, the first line lists the devices. After it comes one JSON object
    // per device, in device order.
    EXPECT_EQ(found, R"({"devices":[0,1,2],"simulated":true})");
    int device = 0;
    for (std::string line; std::getline(lines, line); ++device) {
        const auto object = nlohmann::json::parse(line);
        EXPECT_EQ(object["device"], device);
        EXPECT_EQ(object["ok"], true);
        EXPECT_EQ(object["length"], 5000);
        EXPECT_EQ(object["first_difference"], nullptr);
        EXPECT_EQ(object["differing_bytes"], 0);
    }
    // There must be exactly one result line for each of the three devices.
    EXPECT_EQ(device, 3);
    const CliResult read = Vnxcam(
        {"--devices", "0-2", "--quiet", "flash", "read", Path("read{D}.bin"), "--at", "100", "--length", "5000"});
    EXPECT_EQ(read.status, 0) << read.err;
    for (int index = 0; index < 3; ++index) EXPECT_EQ(Contents(Path("read" + std::to_string(index) + ".bin")), image);
}

TEST_F(FlashTest, ADryRunReadsAndChangesNothing) {
    Fill(12);
    const Bytes before = Flash();
    const std::string file = File("image.bin", Text(RandomBytes(1000, 13)));
    // --at 40 is hex, so the 1000 bytes start at 0x40. Over random data they need an erase, so the
    // whole 65536 bytes are written in 64-byte blocks: 1 + 128 + 2 + 1 + 1024 + 128 = 1284 calls.
    const CliResult plan = Vnxcam({"flash", "write", file, "--at", "40", "--dry-run"});
    EXPECT_EQ(plan.status, 0) << plan.err;
    EXPECT_EQ(
        plan.out,
        "Erase: yes\r\nTo write: 65536 bytes in 1024 blocks of 64 bytes\r\nLibrary calls: 1284 (1 size, 128 backup "
        "reads, protection off and on, 1 erase, 1024 writes, 128 verify reads)\r\n");
    EXPECT_EQ(Flash(), before);
    // A dry run must not create the backup; only fill.bin and image.bin may exist.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), {}), 2) << "no backup: fill.bin, image.bin";
    // The first 100 bytes are written back unchanged, so there is nothing to erase or write. The
    // plan counts only 1 + 128 + 2 = 131 calls.
    const CliResult same =
        Vnxcam({"flash", "write", File("same.bin", Text(Slice(before, 0, 100))), "--block", "1", "--dry-run"});
    EXPECT_EQ(same.out,
              "Erase: no\r\nTo write: nothing\r\nLibrary calls: 131 (1 size, 128 backup reads, protection off and "
              "on, 0 writes, 0 verify reads)\r\n");
    // Even the dry run reads the flash in order to plan, but it must make no call that changes
    // anything.
    for (const std::string& call : plan.calls)
        EXPECT_TRUE(call.rfind("VNX_ReadFlash", 0) == 0 || call.rfind("VNX_GetFlashSize", 0) == 0 || call == kInit ||
                    call == kUninit)
            << call;
}

TEST_F(FlashTest, TheWriteMakesNoMoreCallsThanItsSteps) {
    // Size, 128 backup reads, protection off, the erase if any, 1024 blocks,
    // 128 verify reads (the blocks written, read back 512 bytes a call),
    // protection on, and the session's two.
    for (const bool overFirmware : {true, false}) {
        Restart();
        if (overFirmware) Fill(14);
        const std::string file = File("image.bin", Text(RandomBytes(65536, 15)));
        // Without --at the image goes to address 0 and covers the whole 64 KiB.
        const CliResult result = Vnxcam({"--quiet", "flash", "write", file, "--backup", Path("b.bin"), "--yes"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(CallsOf(result.calls, "VNX_EraseAll").size(), overFirmware ? 1u : 0u);
        // The expected count: the size query, the backup reads, protection off, the erase if any,
        // the block writes, the verify reads, protection on, and the session's opening and closing
        // calls.
        EXPECT_EQ(result.calls.size(), 1u + 128 + 1 + (overFirmware ? 1 : 0) + 1024 + 128 + 1 + 2) << overFirmware;
        std::filesystem::remove(Path("b.bin"));
    }
}

TEST_F(FlashTest, JsonFieldsOfTheFlashCommands) {
    const Bytes image = RandomBytes(600, 16);
    const std::string file = File("image.bin", Text(image));
    const CliResult written =
        Vnxcam({"--json", "flash", "write", file, "--at", "10", "--backup", Path("b.bin"), "--yes"});
    ASSERT_EQ(written.status, 0) << written.err;
    const auto write = nlohmann::json::parse(written.out);
    // "--at 10" is hex, so the JSON address is 16 in decimal.
    EXPECT_EQ(write["address"], 16);
    EXPECT_EQ(write["length"], 600);
    EXPECT_EQ(write["erased"], false);
    EXPECT_EQ(write["backup"], Path("b.bin"));
    const CliResult read = Vnxcam({"--json", "flash", "read", Path("r.bin"), "--at", "10", "--length", "600"});
    EXPECT_EQ(nlohmann::json::parse(read.out)["crc32"], write["crc32"]);
    // The CRC is also compared after converting it to an unsigned 32-bit integer, so this check
    // does not depend on how the JSON value happens to be stored.
    EXPECT_EQ(write["crc32"], 0u + nlohmann::json::parse(read.out)["crc32"].get<std::uint32_t>());

    Bytes changed = image;
    // Bits flipped at offsets 5 and 7 give a first difference at 0x10 + 5 = 0x15, with 2 differing
    // bytes.
    changed[5] ^= 1;
    changed[7] ^= 1;
    const CliResult differs = Vnxcam({"--json", "flash", "verify", File("changed.bin", Text(changed)), "--at", "10"});
    EXPECT_EQ(differs.status, 1);
    const auto verify = nlohmann::json::parse(differs.out);
    EXPECT_EQ(verify["ok"], false);
    EXPECT_EQ(verify["first_difference"], 0x15);
    EXPECT_EQ(verify["differing_bytes"], 2);
    EXPECT_EQ(verify["error"], "flash verify: first difference at 0x15, 2 differing bytes");
}

TEST_F(FlashTest, TheCrcIsTheStandardOne) {
    const std::string file = File("digits.bin", "123456789");
    Vnxcam({"--quiet", "flash", "write", file, "--backup", Path("b.bin"), "--yes"});
    // CBF43926 is the well-known check value of the standard CRC-32 over the ASCII digits
    // "123456789".
    EXPECT_EQ(Vnxcam({"flash", "verify", file}).out, "verified 9 bytes, CRC-32 CBF43926\r\n");
}

TEST_F(FlashTest, ProgressOnlyAtAConsole) {
    const std::string file = File("image.bin", Text(RandomBytes(3000, 17)));
    // With this console setting, progress goes to standard error as lines that start with '\r',
    // one for each step.
    const CliResult console = Vnxcam({"flash", "write", file, "--backup", Path("b1.bin"), "--yes"}, "", {false, true});
    EXPECT_EQ(console.status, 0);
    for (const char* step : {"\rbacking up ", "\rwriting ", "\rverifying "})
        EXPECT_NE(console.err.find(step), std::string::npos) << step << console.err;
    EXPECT_NE(console.err.find("100%  65536 of 65536 bytes"), std::string::npos) << console.err;
    const CliResult erasing =
        Vnxcam({"flash", "write", file, "--erase", "always", "--backup", Path("b2.bin"), "--yes"}, "", {false, true});
    const std::size_t erase = erasing.err.find("\rerasing ");
    ASSERT_NE(erase, std::string::npos) << erasing.err;
    const std::string eraseLine = erasing.err.substr(erase, erasing.err.find('\n', erase) - erase);
    EXPECT_NE(eraseLine.find("erasing 100%  "), std::string::npos) << eraseLine;
    // The erase is a single call, so its progress line shows a percentage but no byte count.
    EXPECT_EQ(eraseLine.find("bytes"), std::string::npos) << "one call, no bytes to count: " << eraseLine;
    for (const auto& arguments : {std::vector<std::string>{"flash", "read", Path("r.bin")},
                                  {"--quiet", "flash", "read", Path("r.bin"), "--yes"}}) {
        // --quiet turns progress off even at a console. Without --quiet a '\r' must appear.
        const CliResult redirected = Vnxcam(arguments, "", {false, arguments[0] != "--quiet"});
        EXPECT_EQ(redirected.status, 0);
        EXPECT_EQ(redirected.err.find('\r') != std::string::npos, arguments[0] != "--quiet") << redirected.err;
    }
    // With no console argument at all, no progress lines appear.
    const CliResult plain = Vnxcam({"flash", "read", Path("r2.bin")});
    EXPECT_EQ(plain.err.find('\r'), std::string::npos);
}

TEST_F(FlashTest, CtrlCDuringTheWriteEndsTheBlockAndProtectsAgain) {
    Fill(18);
    const std::string file = File("image.bin", Text(RandomBytes(4096, 19)));
    std::size_t writes = 0;
    const CliResult result =
        Vnxcam({"--quiet", "flash", "write", file, "--backup", Path("b.bin"), "--yes"}, "", {}, [&] {
            writes = CallsOf(sim::CallLog(), "VNX_WriteFlash").size();
            return writes >= 10;
        });
    // Status 130 is the interrupted exit. The block in progress is finished and no further block
    // is started.
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(CallsOf(result.calls, "VNX_WriteFlash").size(), 10u);
    // The call before the session's last one must switch protection back on.
    EXPECT_EQ(result.calls.end()[-2], "VNX_SetWriteProtect(0x1) = 1");
    // The write began at 0 after an erase, so 10 blocks of 64 bytes reach 0x280.
    EXPECT_EQ(result.err, "vnxcam: interrupted; the module is partly written, up to 0x280; the backup is " +
                              Path("b.bin") + " (vnxcam flash write " + Path("b.bin") + " --yes restores it)\n");
    EXPECT_TRUE(sim::DeviceState(0).writeProtected);
}

TEST_F(FlashTest, AfterFlashSizeInAScriptAWriteMustNotErase) {
    const std::string file = File("image.bin", "abc");
    const std::string script = File("script.txt", "flash size 8192\nflash write " + file + " --yes\n");
    const CliResult refused = Vnxcam({"run", script});
    EXPECT_EQ(refused.status, 2);
    // After "flash size" in a script, an erase would wipe the whole chip while the backup covers
    // only the size set. A write that could erase is therefore refused before any library call.
    EXPECT_EQ(refused.err, script +
                               ":2: flash write: after flash size in this script, an erase would take the whole chip "
                               "but the backup only what the size covers; give --erase never\n");
    EXPECT_TRUE(refused.calls.empty());
    const std::string never = File("never.txt", "flash size 8192\nflash write " + file + " --erase never --backup " +
                                                    Path("b.bin") + " --yes\nflash verify " + file + "\n");
    const CliResult written = Vnxcam({"--quiet", "run", never});
    EXPECT_EQ(written.status, 0) << written.err;
    // With "--erase never" the write goes ahead, and its backup holds just the 8192 bytes that
    // "flash size" set.
    EXPECT_EQ(Contents(Path("b.bin")).size(), 8192u) << "the backup covers the size set";
}

}  // namespace

// A masked write of the flash's bytes reads each call's old bytes first and
// reads them back after: up to 512 bytes a call, into buffers of as much.
TEST_F(CliTest, AMaskedFlashTransferOfFullCallsKeepsTheBitsOutsideTheMask) {
    std::istringstream in;
    std::ostringstream out, err;
    vnxcam::Io io{in, out, err};
    const vnxcam::GlobalOptions options;
    const vnxcam::CommandEnv env{io, options, {}};
    // Drives the flash write engine directly rather than through the command line. The camera is
    // initialized and its protection switched off first.
    ASSERT_TRUE(vnxcam::camera::Initialize());
    ASSERT_TRUE(vnxcam::camera::SetWriteProtect(false));
    const Bytes before = Flash();
    vnxcam::WriteRegisters write;
    write.space = vnxcam::Space::Flash;
    // Mask 0x0F with data 0x00 clears the low four bits of each byte and keeps the high four. A
    // flash byte of 0xB7, for example, becomes 0xB7 & 0xF0 = 0xB0.
    write.mask = {0x0F};
    write.verify = true;
    // 1024 bytes from address 0 make two full 512-byte read calls, both before and after the
    // write.
    const vnxcam::Block block{0, Bytes(1024, 0x00), 1};
    vnxcam::BlockWrite transfer(write, block);
    EXPECT_EQ(transfer.Write(env), std::nullopt);
    EXPECT_EQ(transfer.ReadBack(env), std::nullopt);
    EXPECT_TRUE(transfer.Mismatches().empty()) << transfer.Mismatches().dump();
    EXPECT_EQ(transfer.Done(), 1024u);
    Bytes expected = before;
    for (std::size_t i = 0; i < 1024; ++i) expected[i] = static_cast<std::uint8_t>(before[i] & 0xF0);
    // Sent must hold the merged bytes: the old high bits with the masked low bits cleared.
    EXPECT_EQ(transfer.Sent(), Bytes(expected.begin(), expected.begin() + 1024));
    EXPECT_EQ(Flash(), expected);
    vnxcam::camera::UnInitialize();
}
