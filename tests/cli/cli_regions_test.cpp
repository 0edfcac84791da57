// Flash regions of a layout file: the layouts refused, the write plan, and
// writes that keep a module's own data (its calibration) across an erase.
#include "tests/cli/cli_fixture.h"
#include "tests/cli/flash_bytes.h"

#include <nlohmann/json.hpp>

#include "cli/files/flash_layout.h"
#include "cli/engines/flash_plan.h"
#include "cli/files/input_error.h"

namespace {

// Counts the recorded calls whose text starts with the function name and an opening parenthesis.
// rfind from position 0 is a prefix test, and the parenthesis keeps a longer name that shares the
// prefix from counting.
std::size_t CallsOf(const std::vector<std::string>& calls, const std::string& function) {
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
        return call.rfind(function + "(", 0) == 0;
    }));
}

// One layout text and what ParseLayout makes of it, formatted the way the loop below builds it.
struct LayoutCase {
    std::string text;
    std::string regions;  // "name start end; ..." in hexadecimal, or the error
};

// The good files show what the parser tolerates: comments after '#', blank lines, CRLF endings, 0x
// prefixes, leading tabs and spaces, and a last line without a newline. The bad ones show that
// each message names the file as L and, where a line is at fault, gives its line number.
TEST(Layout, GoodAndBadLayoutFiles) {
    const std::vector<LayoutCase> cases = {
        {"0:FFF boot\n1000:1FFF cal\n2000:FFFF fw\n", "boot 0 FFF; cal 1000 1FFF; fw 2000 FFFF"},
        {"# a comment\r\n\r\n  0x0000:0x0fff   boot   # the boot loader\r\n\t1000:1000 id\r\n",
         "boot 0 FFF; id 1000 1000"},
        {"0:FFF boot", "boot 0 FFF"},
        {"", "L: holds no regions"},
        {"# nothing\n\n", "L: holds no regions"},
        {"0:FFF\n", "L:1: not a region of the form START:END NAME (hexadecimal, END inclusive): '0:FFF'"},
        {"0-FFF boot\n", "L:1: not a region of the form START:END NAME (hexadecimal, END inclusive): '0-FFF boot'"},
        {"0:FFG boot\n", "L:1: not a region of the form START:END NAME (hexadecimal, END inclusive): '0:FFG boot'"},
        {"0:FFF boot loader\n",
         "L:1: not a region of the form START:END NAME (hexadecimal, END inclusive): '0:FFF boot loader'"},
        {"0:100000000 all\n", "L:1: an address above FFFFFFFF: '0:100000000 all'"},
        {"1000:FFF cal\n", "L:1: the region 'cal' ends before it starts"},
        {"0:FFF boot\n\n800:17FF cal\n", "L:3: the region 'cal' (800:17FF) overlaps 'boot' (0:FFF) of line 1"},
        {"1000:1FFF cal\n0:FFF boot\n",
         "L:2: the region 'boot' (0:FFF) comes before 'cal' of line 1: the regions stand in address order"},
        {"0:FFF cal\n1000:1FFF cal\n", "L:2: the name 'cal' is given twice (line 1)"},
    };
    for (const LayoutCase& c : cases) {
        std::string got;
        try {
            // "L" is the file name that the messages carry. Each region prints as its name, start
            // and end in upper-case hexadecimal without leading zeros, joined by "; "; boot from 0
            // to 0xFFF, for example, gives "boot 0 FFF".
            for (const vnxcam::Region& region : vnxcam::ParseLayout("L", c.text)) {
                char text[64];
                std::snprintf(text, sizeof text, "%s %X %X", region.name.c_str(), region.start, region.end);
                got += (got.empty() ? "" : "; ") + std::string(text);
            }
        } catch (const vnxcam::InputError& error) {
            got = error.what();
        }
        EXPECT_EQ(got, c.regions) << ::testing::PrintToString(c.text);
    }
}

// One planning input and the plan that PlanWrite is expected to make from it.
struct PlanCase {
    std::string name;
    Bytes old;
    std::vector<vnxcam::ImagePart> parts;
    vnxcam::EraseMode erase;
    // The block size in bytes; parts are written and read back in whole blocks.
    std::uint32_t block;
    // Whether the plan erases the flash first.
    bool erases;
    // The start addresses of the blocks the plan writes, in address order.
    std::vector<std::uint32_t> blocks;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;  // start, length
    // How many kept bytes have to be written back after an erase.
    std::uint64_t rewritten;
};

TEST(WritePlan, TheBytesOutsideThePartsAreKeptAndWrittenBackAfterAnErase) {
    using vnxcam::EraseMode;
    // 16 bytes in blocks of 4: a part at 4 to 7 and one at 0C to 0D.
    const Bytes zeros(16, 0x00), ones(16, 0xFF);
    // Bytes 1 and 9 are the only ones that are not FF. An erase leaves FF behind anyway, so only
    // those two kept bytes need writing back, which gives the rewritten count of 2 in the third
    // case.
    Bytes mixed(16, 0xFF);
    mixed[1] = mixed[9] = 0x12;  // outside the parts
    // Traced: in the first case, 0x0F and 0xF0 written over FF only clear bits, so blocks 4 and C
    // change with no erase, and the gaps 0 to 3, 8 to B and E to F are kept. In the second, FF
    // written over 00 sets bits, which forces an erase; every merged block then holds a zero, so
    // all four are written and the 4+4+2 kept zeros are rewritten, 10 bytes. With blocks of 8, a
    // part at 6 to 9 touches blocks 0 and 8 and keeps 6+6 zero bytes, 12.
    const std::vector<PlanCase> cases = {
        {"clearing bits only: no erase, the changed blocks", ones, {{"a", 4, Bytes(4, 0x00)}, {"b", 12, {0x0F, 0xF0}}},
         EraseMode::Auto, 4, false, {4, 12}, {{0, 4}, {8, 4}, {14, 2}}, 0},
        {"setting a bit: erased, every block not all FF", zeros, {{"a", 4, Bytes(4, 0x00)}, {"b", 12, {0xFF, 0x01}}},
         EraseMode::Auto, 4, true, {0, 4, 8, 12}, {{0, 4}, {8, 4}, {14, 2}}, 10},
        {"an erase keeps what is FF without writing it", mixed, {{"a", 4, Bytes(4, 0xFF)}}, EraseMode::Always, 4, true,
         {0, 8}, {{0, 4}, {8, 8}}, 2},
        {"parts equal to the flash: nothing to write", mixed, {{"a", 4, Slice(mixed, 4, 4)}}, EraseMode::Auto, 4,
         false, {}, {{0, 4}, {8, 8}}, 0},
        {"a part across blocks of 8", zeros, {{"a", 6, Bytes(4, 0xFF)}}, EraseMode::Auto, 8, true, {0, 8},
         {{0, 6}, {10, 6}}, 12},
        {"an image written whole keeps nothing", zeros, {{"", 0, Bytes(16, 0x5A)}}, EraseMode::Auto, 4, true,
         {0, 4, 8, 12}, {}, 0},
    };
    for (const PlanCase& c : cases) {
        // The last argument asks for verification; it affects only the read-back steps, which the
        // next test checks.
        const vnxcam::WritePlan plan = vnxcam::PlanWrite(c.old, c.parts, c.erase, c.block, true);
        // The expected merged image is built independently: the old flash with each part copied
        // over it at the part's start.
        Bytes merged = c.old;
        for (const auto& part : c.parts) std::copy(part.bytes.begin(), part.bytes.end(), merged.begin() + part.start);
        EXPECT_EQ(plan.merged, merged) << c.name;
        EXPECT_EQ(plan.erase, c.erases) << c.name;
        EXPECT_EQ(plan.blocks, c.blocks) << c.name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
        for (const vnxcam::Span& span : plan.kept) kept.emplace_back(span.start, span.length);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(plan.rewritten, c.rewritten) << c.name;
        // A part's changed count is the number of its bytes that differ from the old flash at the
        // same address; part b of the first case, 0F F0 over FF FF, changes 2.
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            std::uint64_t changed = 0;
            for (std::size_t j = 0; j < c.parts[i].bytes.size(); ++j)
                changed += c.parts[i].bytes[j] != c.old[c.parts[i].start + j];
            EXPECT_EQ(plan.parts[i].changed, changed) << c.name << " " << i;
        }
    }
}

// One planning input and the steps expected from it, written the way StepsText writes them.
struct StepsCase {
    std::string name;
    Bytes old;
    std::vector<vnxcam::ImagePart> parts;
    vnxcam::EraseMode erase;
    std::uint32_t block;
    bool verify;
    std::string steps;  // "size; backup AT+LENGTH; off; erase; write AT+LENGTH; verify AT+LENGTH; on", hexadecimal
};

// Prints the steps in the form of StepsCase::steps. A step with a span gets its at and length in
// hexadecimal, so a write at 4 of 4 bytes becomes "write 4+4".
std::string StepsText(const std::vector<vnxcam::FlashStep>& steps) {
    using Kind = vnxcam::FlashStep::Kind;
    std::string text;
    for (const vnxcam::FlashStep& step : steps) {
        // Built anew for each step, so it reads the step of this iteration.
        const auto span = [&](const char* word) {
            char one[48];
            std::snprintf(one, sizeof one, "%s %X+%X", word, step.at, step.length);
            return std::string(one);
        };
        std::string one;
        switch (step.kind) {
            case Kind::Size: one = "size"; break;
            case Kind::BackupRead: one = span("backup"); break;
            case Kind::ProtectOff: one = "off"; break;
            case Kind::Erase: one = "erase"; break;
            case Kind::Write: one = span("write"); break;
            case Kind::VerifyRead: one = span("verify"); break;
            case Kind::ProtectOn: one = "on"; break;
        }
        text += (text.empty() ? "" : "; ") + one;
    }
    return text;
}

// The library calls of a write, in order, which the writer makes and the
// dry run counts: reads of at most 512 bytes, blocks read back as runs, or
// the whole flash after an erase.
TEST(WritePlan, TheCallsOfAWriteFromTheOldBytesTheImageAndTheOptions) {
    using vnxcam::EraseMode;
    // 0x44C bytes is more than two 512-byte (0x200) reads, so a whole-flash read splits into
    // 0+200, 200+200 and 400+4C.
    const Bytes ones(16, 0xFF), zeros(16, 0x00), large(0x44C, 0xFF);
    // In the larger flash with blocks of 0x40, the byte at 0x258 lies in the block at 0x240, the
    // only block that is not all FF after the erase; after an erase the whole flash is read back.
    // With erase never and blocks of 0x100, 0x300 bytes from 0 take three writes, and the single
    // run read back splits at 512 into 200 and 100. Even with nothing to write, protection is
    // turned off and then on again.
    const std::vector<StepsCase> cases = {
        {"clearing bits: the changed blocks, each read back", ones, {{"a", 4, Bytes(4, 0)}, {"b", 12, {0x0F}}},
         EraseMode::Auto, 4, true, "size; backup 0+10; off; write 4+4; write C+4; verify 4+4; verify C+4; on"},
        {"adjacent blocks are read back in one call", ones, {{"", 4, Bytes(8, 0)}}, EraseMode::Auto, 4, true,
         "size; backup 0+10; off; write 4+4; write 8+4; verify 4+8; on"},
        {"no --verify: nothing read back", ones, {{"", 4, Bytes(8, 0)}}, EraseMode::Auto, 4, false,
         "size; backup 0+10; off; write 4+4; write 8+4; on"},
        {"setting a bit: an erase, the blocks not all FF, the flash read back whole", zeros,
         {{"", 4, Bytes(4, 0xFF)}}, EraseMode::Auto, 4, true,
         "size; backup 0+10; off; erase; write 0+4; write 8+4; write C+4; verify 0+10; on"},
        {"nothing to write: protection off and on only", ones, {{"", 0, Bytes(16, 0xFF)}}, EraseMode::Auto, 4, true,
         "size; backup 0+10; off; on"},
        {"a larger flash is read 512 bytes a call", large, {{"", 0x258, {0x00}}}, EraseMode::Always, 64, true,
         "size; backup 0+200; backup 200+200; backup 400+4C; off; erase; write 240+40; verify 0+200; verify 200+200; "
         "verify 400+4C; on"},
        {"a run longer than one read", large, {{"", 0, Bytes(0x300, 0x00)}}, EraseMode::Never, 0x100, true,
         "size; backup 0+200; backup 200+200; backup 400+4C; off; write 0+100; write 100+100; write 200+100; "
         "verify 0+200; verify 200+100; on"},
    };
    for (const StepsCase& c : cases) {
        const vnxcam::WritePlan plan = vnxcam::PlanWrite(c.old, c.parts, c.erase, c.block, c.verify);
        EXPECT_EQ(StepsText(plan.steps), c.steps) << c.name;
    }
}

// Fixture whose modules hold a random full image, plus the layout shared by the region tests.
class RegionTest : public CliTest {
protected:
    // A module with firmware, calibration at 1000 to 1FFF and more firmware.
    void Module(unsigned seed, bool nor = false, int device = 0) {
        // The flash kind is set before the module is written, so it holds both for the write here
        // and for what the test does next.
        sim::SetNorFlash(nor);
        // The image fills all 65536 bytes, the flash size the other tests expect.
        const std::string image = File("module.bin", Text(RandomBytes(65536, seed)));
        const std::string selected = std::to_string(device);
        // A failing ASSERT_EQ in a helper only returns from the helper, and the test goes on, so a
        // broken module shows up again in the later checks. Erase always makes the written flash
        // equal the image, whatever it held before.
        ASSERT_EQ(Vnxcam({"-q", "--device", selected, "flash", "write", image, "--erase", "always", "--backup",
                          Path("module-backup.bin"), "-y"})
                      .status,
                  0);
        // The backup is deleted so that later writes in the test find no file at that path.
        std::filesystem::remove(Path("module-backup.bin"));
    }
    // The three regions cover 0 to FFFF, the whole 65536-byte flash, with the calibration in the
    // middle.
    std::string Layout() { return File("layout.txt", "0:FFF boot\n1000:1FFF cal  # the module's own\n2000:FFFF fw\n"); }
};

// One write by region and what it must leave in the flash.
struct KeepCase {
    std::string name;
    // Whether the simulated flash is set to NOR for this case.
    bool nor;
    std::vector<std::string> options;  // after the write's words
    std::vector<std::pair<std::uint32_t, std::uint32_t>> replaced;  // start, length from the new image
    // The expected number of VNX_EraseAll calls.
    std::size_t erases;
};

TEST_F(RegionTest, AWriteOfTheFirmwareKeepsTheCalibrationAcrossAnErase) {
    const std::string layout = Layout();
    // A different seed from the module's, so each replaced range differs from what the flash held.
    const Bytes image = RandomBytes(65536, 40);
    const std::string file = File("new.bin", Text(image));
    // An all-zero image for the final NOR case; written over any bytes, it can only clear bits.
    Bytes cleared(65536, 0x00);
    const std::string zeros = File("zeros.bin", Text(cleared));
    // Every case erases once, yet the regions not named must stay as they were, so the plan has to
    // write back what the erase destroyed. With --include cal, the image supplies the calibration
    // alone.
    const std::vector<KeepCase> cases = {
        {"firmware over firmware, erased", false, {"--include", "fw", "--include", "boot"}, {{0, 0x1000}, {0x2000, 0xE000}}, 1},
        {"erase always", false, {"--include", "fw", "--erase", "always"}, {{0x2000, 0xE000}}, 1},
        {"NOR, erased", true, {"--include", "boot", "--include", "fw"}, {{0, 0x1000}, {0x2000, 0xE000}}, 1},
        {"blocks of 512, erased", false, {"--include", "fw", "--block", "512", "--no-verify"}, {{0x2000, 0xE000}}, 1},
        {"the calibration alone, from the image", false, {"--include", "cal"}, {{0x1000, 0x1000}}, 1},
    };
    for (const KeepCase& c : cases) {
        Restart();
        // The flash is read after the module is written, so before is what the write starts from.
        Module(41, c.nor);
        const Bytes before = sim::DeviceState(0).flash;
        std::vector<std::string> arguments = {"-q", "flash", "write", file, "--layout", layout};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"--backup", Path("b.bin"), "--yes"});
        const CliResult result = Vnxcam(arguments);
        EXPECT_EQ(result.status, 0) << c.name << result.err;
        // The expected flash is before, with only the included ranges taken from the new image.
        Bytes expected = before;
        for (const auto& [start, length] : c.replaced)
            std::copy_n(image.begin() + start, length, expected.begin() + start);
        EXPECT_EQ(sim::DeviceState(0).flash, expected) << c.name;
        // The backup holds the flash as it was before this write.
        EXPECT_EQ(Contents(Path("b.bin")), before) << c.name;
        EXPECT_EQ(CallsOf(result.calls, "VNX_EraseAll"), c.erases) << c.name;
        // Write protection must be back on after every write, whether it erased or not.
        EXPECT_TRUE(sim::DeviceState(0).writeProtected) << c.name;
        std::filesystem::remove(Path("b.bin"));
    }
    // On a NOR flash a region that only clears bits is written without an
    // erase, in its own blocks alone.
    Restart();
    // NOR again, for the write below that only clears bits.
    Module(42, true);
    const Bytes before = sim::DeviceState(0).flash;
    const CliResult clearing = Vnxcam({"-q", "flash", "write", zeros, "--layout", layout, "--include", "cal",
                                       "--backup", Path("b.bin"), "--yes"});
    EXPECT_EQ(clearing.status, 0) << clearing.err;
    EXPECT_EQ(CallsOf(clearing.calls, "VNX_EraseAll"), 0u);
    // One write per 64-byte block of the 4096-byte region, 0x1000 / 64 = 64 calls, and none
    // outside it.
    EXPECT_EQ(CallsOf(clearing.calls, "VNX_WriteFlash"), 0x1000u / 64);
    Bytes expected = before;
    std::fill_n(expected.begin() + 0x1000, 0x1000, 0x00);
    EXPECT_EQ(sim::DeviceState(0).flash, expected);
}

TEST_F(RegionTest, TheDryRunSaysPerRegionWhatChangesAndWhatIsKept) {
    // One module, the layout and a copy of the module's flash, from which the new image is made.
    Module(43);
    const std::string layout = Layout();
    const Bytes before = sim::DeviceState(0).flash;
    Bytes image = before;
    // The first byte of boot that is not FF becomes FF. It sets at least one bit, which needs an
    // erase, and it is the only byte that changes.
    const auto notFF = std::find_if(image.begin(), image.begin() + 0x1000, [](std::uint8_t b) { return b != 0xFF; });
    *notFF = 0xFF;  // boot: one byte sets a bit
    const std::string file = File("new.bin", Text(image));
    const CliResult plan =
        Vnxcam({"flash", "write", file, "--layout", layout, "--include", "boot", "--include", "fw", "--dry-run"});
    EXPECT_EQ(plan.status, 0) << plan.err;
    // Only the lines per region and the kept line are checked, up to the erase line. The whole
    // calibration is erased, and its bytes that are not FF are written back; the image equals the
    // flash there, so counting in the image gives the same number.
    EXPECT_EQ(plan.out.substr(0, plan.out.find("Erase:")),
              "Region 'boot' (" + layout + ":1, 0:FFF) from " + file +
                  ": 1 of 4096 bytes change\r\n"
                  "Region 'fw' (" + layout + ":3, 2000:FFFF) from " + file +
                  ": 0 of 57344 bytes change\r\n"
                  "Kept: 1000:1FFF (4096 bytes), erased and " +
                  std::to_string(4096 - std::count(image.begin() + 0x1000, image.begin() + 0x2000, 0xFF)) +
                  " bytes that are not FF written back\r\n")
        << plan.out;
    // The dry run prints one JSON object, so the whole output parses at once.
    const auto json = nlohmann::json::parse(Vnxcam({"--json", "flash", "write", file, "--layout", layout, "--include",
                                                    "boot", "--include", "fw", "--dry-run"})
                                                .out);
    EXPECT_EQ(json["regions"][0]["name"], "boot");
    EXPECT_EQ(json["regions"][0]["changed"], 1);
    EXPECT_EQ(json["regions"][1]["changed"], 0);
    // All 4096 bytes of 'cal' are kept.
    EXPECT_EQ(json["kept_bytes"], 4096);
    EXPECT_EQ(json["erase"], true);
    EXPECT_EQ(sim::DeviceState(0).flash, before) << "a dry run changes nothing";
}

struct RefusedRegionCase {
    std::vector<std::string> arguments;  // L for the layout, I for the image
    std::string message;
    bool sizeRead;  // the session read the flash size before refusing
};

TEST_F(RegionTest, BadRegionsAreRefusedBeforeAnyChangeNamingTheLine) {
    const std::string layout = Layout();
    // The region at 10000 lies past a 65536-byte flash, which can only be found once the size is
    // read; the two cases that use it expect that read.
    const std::string beyond = File("beyond.txt", "0:FFF boot\n\n10000:10FFF more\n");
    // 0x11000 bytes, long enough to hold 'more', so only the flash size can refuse it.
    const std::string image = File("image.bin", Text(RandomBytes(0x11000, 44)));
    // 0x1800, or 6144 bytes, ends before 'cal' ends at 1FFF.
    const std::string shortImage = File("short.bin", Text(RandomBytes(0x1800, 45)));
    // 100 bytes, far fewer than a region's 4096.
    const std::string small = File("small.bin", Text(RandomBytes(100, 46)));
    // Every case must fail with status 2; most are refused from the arguments and the files alone,
    // before any library call.
    const std::vector<RefusedRegionCase> cases = {
        {{"flash", "write", image, "--layout", layout, "--include", "firmware", "--yes"},
         "--include: " + layout + " holds no region 'firmware' (its regions: boot, cal, fw)", false},
        {{"flash", "write", image, "--layout", layout, "--include", "fw", "--include", "fw", "--yes"},
         "--include: 'fw' is given twice", false},
        {{"flash", "write", "--layout", layout, "--include", "cal:" + small, "--yes"},
         "--include cal:" + small + ": " + small + " holds 100 bytes, not the 4096 of the region 'cal' (" + layout +
             ":2, 1000:1FFF)", false},
        {{"flash", "write", shortImage, "--layout", layout, "--include", "cal", "--yes"},
         shortImage + ": holds 6144 bytes, too few for the region 'cal' (" + layout + ":2, 1000:1FFF)", false},
        {{"flash", "write", "--layout", layout, "--include", "cal", "--yes"},
         "flash write: FILE is required: a region without a file of its own comes from it", false},
        {{"flash", "write", image, "--layout", layout, "--include", "cal:" + small, "--yes"},
         "flash write: every region has its own file; leave FILE out", false},
        {{"flash", "write", image, "--layout", layout, "--include", "cal", "--at", "10", "--yes"},
         "--at and --layout exclude each other: the layout places the regions", false},
        {{"flash", "verify", image, "--include", "cal"}, "--include: needs --layout, the file that names the regions",
         false},
        {{"flash", "read", Path("out.bin"), "--layout", layout}, "--layout: needs --include NAME[:FILE], the regions to take",
         false},
        {{"flash", "read", "--layout", layout, "--include", "cal"}, "FILE is required", false},
        {{"flash", "read", Path("out.bin"), "--layout", layout, "--include", "boot", "--include",
          "cal:" + Path("out.bin")},
         "--include cal: " + Path("out.bin") + " is also written by FILE", false},
        {{"flash", "read", "--layout", Path("missing.txt"), "--include", "cal:" + Path("out.bin")},
         Path("missing.txt") + ": cannot be read: No such file or directory", false},
        {{"flash", "read", "--layout", layout, "--include", "cal:" + small},
         "Replace the existing " + small + " with the flash of the camera? Give --yes to confirm.", false},
        {{"flash", "write", image, "--layout", beyond, "--include", "more", "--yes"},
         "flash write: " + beyond + ":3: the region 'more' (10000:10FFF) lies beyond the flash of 65536 bytes; "
         "nothing changed", true},
        {{"flash", "read", Path("out.bin"), "--layout", beyond, "--include", "boot", "--include", "more"},
         "flash read: " + beyond + ":3: the region 'more' (10000:10FFF) lies beyond the flash of 65536 bytes; "
         "nothing written", true},
    };
    // One module serves all cases; each compares with this flash to show that nothing changed.
    Module(47);
    const Bytes before = sim::DeviceState(0).flash;
    for (const RefusedRegionCase& c : cases) {
        const std::string row = ::testing::PrintToString(c.arguments);
        const CliResult result = Vnxcam(c.arguments);
        EXPECT_EQ(result.status, 2) << row;
        // The message stands alone on standard error, after the program's name.
        EXPECT_EQ(result.err, "vnxcam: " + c.message + "\n") << row;
        // Either no call at all, or the session that reads the flash size and nothing more.
        EXPECT_EQ(result.calls, c.sizeRead ? Session({"VNX_GetFlashSize() = 65536"}) : std::vector<std::string>{})
            << row;
        EXPECT_EQ(sim::DeviceState(0).flash, before) << row;
        // No case may leave out.bin behind, though several name it as FILE.
        EXPECT_FALSE(std::filesystem::exists(Path("out.bin"))) << row;
    }
}

TEST_F(RegionTest, TheCalibrationReadByRegionIsWrittenByRegionIntoAnotherModule) {
    // Two devices, each written with its own random module.
    sim::SetDevices(2);
    Module(48, false, 0);
    Module(49, false, 1);
    const Bytes first = sim::DeviceState(0).flash, second = sim::DeviceState(1).flash;
    const std::string layout = Layout();
    // One script: the calibration of device 0 into its own file, the
    // firmware around it into an image, both written into device 1.
    const std::string script =
        File("move.txt", "device 0\nflash read --layout " + layout + " --include cal:" + Path("cal.bin") +
                             "\nflash read " + Path("fw.bin") + " --layout " + layout + " --include fw --include boot" +
                             "\ndevice 1\nflash write --layout " + layout + " --include cal:" + Path("cal.bin") +
                             " --backup " + Path("b1.bin") + " --yes\nflash verify --layout " + layout +
                             " --include cal:" + Path("cal.bin") + "\n");
    const CliResult moved = Vnxcam({"-q", "run", script});
    EXPECT_EQ(moved.status, 0) << moved.err;
    // cal.bin holds just the 4096 bytes of the region.
    EXPECT_EQ(Contents(Path("cal.bin")), Slice(first, 0x1000, 0x1000));
    // Reading regions into a full image places each region at its address and fills the rest with
    // FF.
    Bytes fw(65536, 0xFF);
    std::copy(first.begin(), first.begin() + 0x1000, fw.begin());
    std::copy(first.begin() + 0x2000, first.end(), fw.begin() + 0x2000);
    EXPECT_EQ(Contents(Path("fw.bin")), fw) << "the regions at their places, FF elsewhere";
    Bytes expected = second;
    // Device 1 changes only from 1000 to 1FFF.
    std::copy_n(first.begin() + 0x1000, 0x1000, expected.begin() + 0x1000);
    EXPECT_EQ(sim::DeviceState(1).flash, expected);
    // The reads change nothing on device 0.
    EXPECT_EQ(sim::DeviceState(0).flash, first);

    // Written back from the image read by region: device 1 gets device 0's
    // firmware and keeps the calibration it now holds.
    const CliResult back = Vnxcam({"-q", "--device", "1", "flash", "write", Path("fw.bin"), "--layout", layout,
                                   "--include", "boot", "--include", "fw", "--backup", Path("b2.bin"), "--yes"});
    EXPECT_EQ(back.status, 0) << back.err;
    // boot and fw come from fw.bin, and cal was moved earlier, so device 1 now matches device 0
    // byte for byte. The FF left in fw.bin at 'cal' is not written, since 'cal' is not included.
    EXPECT_EQ(sim::DeviceState(1).flash, first);
}

}  // namespace
