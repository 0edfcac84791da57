// The flash image against power loss, which kills cannot show: the image
// works on a file system in memory that logs each operation, and every
// disk a power loss at any moment may leave (operations not yet flushed
// lost, kept or torn) is loaded afresh. Each must load, hold one whole image
// (the old one or a new one) and never undo an acknowledged change. The
// same file system lets a second program take the lock the moment it is
// released, and freezes the clock that stamps the files.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "memory_files.h"
#include "simulator/flash_image.h"

namespace {

using memory_files::Disk;

constexpr std::size_t kCapacity = 8192;
// A folder that does not exist on the real disk, so that nothing there is
// touched.
const std::string kImage = "/nonexistent-vnxsim-memory/flash.bin";

std::vector<std::uint8_t> OldImage() {
    std::vector<std::uint8_t> bytes(kCapacity);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

Disk Initial(bool image, bool journal) {
    Disk disk;
    auto add = [&disk](const std::string& name, std::vector<std::uint8_t> bytes) {
        disk.names[name] = disk.nextFile;
        disk.files[disk.nextFile++] = std::move(bytes);
    };
    if (image) add(kImage, OldImage());
    add(kImage + ".lock", std::vector<std::uint8_t>(8, 0));
    if (journal) add(kImage + ".journal", {});
    return disk;
}

struct Change {
    std::uint32_t offset;
    std::size_t length;
};

std::vector<std::uint8_t> ChangeBytes(std::size_t index, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(index * 37 + i * 11 + 1);
    return bytes;
}

// The flash a program that starts now loads from the disk, or nullopt
// when the load fails (the reason in error).
std::optional<std::vector<std::uint8_t>> Load(const Disk& disk, std::string& error) {
    memory_files::Start(disk);
    sim::FlashImage image(kImage, kCapacity);
    std::vector<std::uint8_t> flash(kCapacity, 0);
    if (auto failure = image.Refresh(flash)) {
        error = *failure;
        return std::nullopt;
    }
    return flash;
}

struct Row {
    const char* what;
    bool image, journal;  // there before the changes
    std::vector<Change> changes;
};

// For each power loss: the first image it may leave, counted in
// changes made, and the last.
struct Allowed {
    std::size_t first, last;
};

TEST(FlashImageCrash, EveryPowerLossLeavesAWholeImageAndNoAcknowledgedChangeUndone) {
    const Row rows[] = {
        {"a change in place, its journal made", true, false, {{5000, 64}}},
        {"a change of the whole image, its journal there", true, true, {{0, kCapacity}}},
        {"two changes in a row", true, true, {{100, 32}, {120, 64}}},
        {"the image made", false, false, {{5000, 64}}},
        {"the image made, then changed", false, false, {{0, 16}, {4000, 100}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Disk start = Initial(row.image, row.journal);
        memory_files::Start(start);
        sim::FlashImage image(kImage, kCapacity);
        std::vector<std::uint8_t> flash(kCapacity, 0);
        ASSERT_EQ(image.Refresh(flash), std::nullopt);
        std::vector<std::vector<std::uint8_t>> images{flash};
        std::vector<std::size_t> begun, acknowledged;  // log positions
        for (std::size_t c = 0; c < row.changes.size(); ++c) {
            const Change& change = row.changes[c];
            begun.push_back(memory_files::Log().size());
            ASSERT_EQ(image.Store(flash, change.offset, ChangeBytes(c, change.length), false), std::nullopt);
            acknowledged.push_back(memory_files::Log().size());
            images.push_back(flash);
        }
        const std::vector<memory_files::Operation> log = memory_files::Log();
        std::size_t states = 0;
        for (std::size_t count = 0; count <= log.size(); ++count) {
            Allowed allowed{0, 0};
            for (std::size_t c = 0; c < row.changes.size(); ++c) {
                allowed.first += acknowledged[c] <= count ? 1 : 0;
                allowed.last += begun[c] < count ? 1 : 0;
            }
            for (const Disk& crashed : memory_files::CrashStates(start, log, count)) {
                ++states;
                std::string error;
                const auto loaded = Load(crashed, error);
                ASSERT_TRUE(loaded) << "after operation " << count << ": " << error;
                bool allowedImage = false;
                for (std::size_t i = allowed.first; i <= allowed.last; ++i) allowedImage |= *loaded == images[i];
                ASSERT_TRUE(allowedImage) << "after operation " << count << " of " << log.size()
                                          << ": not one of images " << allowed.first << " to " << allowed.last;
                const Disk repaired = memory_files::Live();
                const auto again = Load(repaired, error);
                ASSERT_TRUE(again && *again == *loaded) << "after operation " << count << ": a second load differs";
            }
        }
        std::printf("%s: %zu operations, %zu disks after a power loss\n", row.what, log.size(), states);
    }
}

// Another program that takes the lock the moment this one releases it must
// find the change done: no journal left to undo it.
TEST(FlashImageCrash, TheNextProgramToTakeTheLockFindsTheChangeDone) {
    for (const bool imageThere : {true, false}) {
        SCOPED_TRACE(imageThere ? "a change in place" : "the image made");
        memory_files::Start(Initial(imageThere, false));
        sim::FlashImage writer(kImage, kCapacity), other(kImage, kCapacity);
        std::vector<std::uint8_t> flash(kCapacity, 0), seen(kCapacity, 0);
        ASSERT_EQ(writer.Refresh(flash), std::nullopt);
        std::optional<std::string> otherError;
        memory_files::OnUnlock([&] { otherError = other.Refresh(seen); });
        ASSERT_EQ(writer.Store(flash, 5000, ChangeBytes(0, 64), false), std::nullopt);
        EXPECT_EQ(otherError, std::nullopt);
        EXPECT_EQ(seen, flash) << "the other program does not see the change";
        std::string error;
        EXPECT_EQ(Load(memory_files::Live(), error), flash) << "the change is undone " << error;
    }
}

// A change by another program is seen at the next refresh: by the change
// counter when the clock has not moved since, by the file's stamp when the
// other program changed the image without this library.
TEST(FlashImageCrash, AChangeByAnotherProgramIsSeenWhateverTheClock) {
    struct Case {
        const char* what;
        std::function<void(sim::FlashImage& other, std::vector<std::uint8_t>& otherFlash)> change;
    };
    const std::vector<std::uint8_t> copied = ChangeBytes(9, kCapacity);
    const Case cases[] = {
        {"this library's change, within one tick of the clock",
         [](sim::FlashImage& other, std::vector<std::uint8_t>& otherFlash) {
             ASSERT_EQ(other.Store(otherFlash, 10, ChangeBytes(1, 4), false), std::nullopt);
         }},
        {"the image copied over in place",
         [&copied](sim::FlashImage&, std::vector<std::uint8_t>&) {
             memory_files::Tick();
             std::string error;
             os::File file;
             ASSERT_EQ(file.OpenExisting(kImage, error), os::Opened::Yes);
             ASSERT_TRUE(file.WriteAt(0, copied.data(), copied.size(), error));
         }},
        {"the image copied over in place, its time of change set back",
         [&copied](sim::FlashImage&, std::vector<std::uint8_t>&) {
             std::string error;
             const std::uint64_t before = os::StampOf(kImage, error)->changed;
             memory_files::Tick();
             os::File file;
             ASSERT_EQ(file.OpenExisting(kImage, error), os::Opened::Yes);
             ASSERT_TRUE(file.WriteAt(0, copied.data(), copied.size(), error));
             memory_files::SetChanged(kImage, before);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory_files::Start(Initial(true, false));
        sim::FlashImage reader(kImage, kCapacity), other(kImage, kCapacity);
        std::vector<std::uint8_t> flash(kCapacity, 0), otherFlash(kCapacity, 0);
        ASSERT_EQ(reader.Refresh(flash), std::nullopt);
        ASSERT_EQ(other.Refresh(otherFlash), std::nullopt);
        c.change(other, otherFlash);
        ASSERT_EQ(reader.Refresh(flash), std::nullopt);
        std::string error;
        memory_files::Disk now = memory_files::Live();
        EXPECT_EQ(flash, Load(now, error)) << "the change is not seen";
    }
}

}  // namespace
