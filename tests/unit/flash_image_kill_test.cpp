// The flash image survives kills at any moment while two programs write it
// at once: two child processes write whole-flash blocks (or each its own
// half) through the library again and again and are killed at random
// moments; the image then always holds, whole, one writer's last
// acknowledged write or the one in flight (each half its writer's). So does
// a flash kept in the modules' state folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

#include "device/VnxCamLib.h"
#include "flash_kill_blocks.h"
#include "simulator/control.h"

namespace {

namespace fs = std::filesystem;

struct Acknowledged {
    std::atomic<std::int64_t> number[2];
    // Set by the test: the writers stop between two writes until it is
    // cleared, and say that they stopped.
    std::atomic<bool> hold;
    std::atomic<bool> held[2];
};

// Where the flash is kept: an image file, or the modules' state folder.
struct Keeping {
    bool stateFolder;
    std::string path;
    void Use() const {
        if (stateFolder) {
            sim::SetStateFolder(path);
        } else {
            sim::SetFlashImage(path);
        }
    }
};

// Writes blocks of length bytes at offset, each numbered from first.
[[noreturn]] void Write(int writer, const Keeping& kept, std::uint32_t first, Acknowledged* shared,
                        std::uint32_t offset = 0, std::size_t length = kKillFlashBytes) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // no writer outlives a test that stopped early
    sim::Reset(kKillFlashBytes);
    sim::KeepCallLog(false);
    kept.Use();
    VNX_Initialize();
    VNX_SetWriteProtect(0);
    for (std::uint32_t number = first;; ++number) {
        const auto block = KillBlock(writer, number, length);
        if (VNX_WriteFlash(offset, static_cast<std::int32_t>(block.size()), block.data()) !=
            static_cast<std::int32_t>(block.size()))
            _exit(3);
        shared->number[writer] = number;
        while (shared->hold) {
            shared->held[writer] = true;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        shared->held[writer] = false;
    }
}

// Waits at most limit for holds to become true.
bool WaitFor(const std::function<bool()>& holds, std::chrono::seconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!holds() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return holds();
}

// Kills the writers; how many were still running to be killed.
template <std::size_t N>
int KillAll(const pid_t (&writers)[N]) {
    for (pid_t writer : writers) kill(writer, SIGKILL);
    int killed = 0;
    for (pid_t writer : writers) {
        int status = 0;
        waitpid(writer, &status, 0);
        killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 1 : 0;
    }
    return killed;
}

// The flash as the library loads it (a journal left by a kill replayed).
std::vector<std::uint8_t> Load(const Keeping& kept) {
    sim::Reset(kKillFlashBytes);
    kept.Use();
    return sim::DeviceState(0).flash;
}

std::vector<std::uint8_t> LoadImage(const std::string& image) { return Load(Keeping{false, image}); }

TEST(FlashImageKill, TwoWritersKilledAtRandomLeaveOneWholeImage) {
    for (const bool stateFolder : {false, true}) {
        SCOPED_TRACE(stateFolder ? "in the state folder" : "in an image file");
        const fs::path folder = fs::temp_directory_path() / ("vnxsim_kill_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string image = (folder / "flash.bin").string();
        const Keeping kept{stateFolder, stateFolder ? (folder / "state").string() : image};
        auto* shared = static_cast<Acknowledged*>(
            mmap(nullptr, sizeof(Acknowledged), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(shared, MAP_FAILED);
        std::mt19937 random(12345);
        KillWrite before{-1, 0};
        int killed = 0, acknowledgedRounds = 0;
        constexpr int kRounds = 120;
        for (int round = 0; round < kRounds; ++round) {
            if (round % 10 == 0) {  // the image (or the module) made anew, through its temporary file
                fs::remove_all(stateFolder ? folder / "state" : fs::path(image));
                before = {-1, 0};
            }
            const std::uint32_t first = static_cast<std::uint32_t>(round) * 1000000u;
            pid_t writers[2];
            for (int w = 0; w < 2; ++w) {
                shared->number[w] = static_cast<std::int64_t>(first) - 1;
                writers[w] = fork();
                ASSERT_GE(writers[w], 0);
                if (writers[w] == 0) Write(w, kept, first, shared);
            }
            // Every other round lets a write through first; the others may kill
            // the writers while they start or make the image.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (round % 2 == 1 && shared->number[0] < first && shared->number[1] < first &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
            killed += KillAll(writers);
            const std::int64_t acknowledged[2] = {shared->number[0], shared->number[1]};
            acknowledgedRounds += acknowledged[0] >= first || acknowledged[1] >= first ? 1 : 0;
            const auto found = WriteHeld(Load(kept));
            ASSERT_TRUE(found) << "round " << round << ": a torn image";
            ASSERT_TRUE(RightAfterRound(*found, before, acknowledged, first))
                << "round " << round << ": holds write " << found->number << " of writer " << found->writer
                << "; acknowledged " << acknowledged[0] << " and " << acknowledged[1];
            if (stateFolder) {
                ASSERT_TRUE(fs::exists(folder / "state" / "device-0" / "module")) << "round " << round;
            } else if (fs::exists(image)) {
                ASSERT_EQ(fs::file_size(image), kKillFlashBytes) << "round " << round;
            } else {
                ASSERT_EQ(found->writer, -1) << "round " << round << ": no image, yet a write";
            }
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                ASSERT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
                    << "round " << round << ": " << entry.path() << " left after a load";
            before = *found;
        }
        EXPECT_EQ(killed, 2 * kRounds) << "every writer was still writing when killed";
        EXPECT_GE(acknowledgedRounds, kRounds / 2) << "writes got through";
        munmap(shared, sizeof(Acknowledged));
        sim::Reset();
        fs::remove_all(folder);
    }
}

// Two writers, each on its own half of the flash: each half must hold its
// own writer's last acknowledged write or the one in flight, whatever the
// other writer did since (so a change undone by the other writer shows).
// The lock file may be deleted while the first writer is between two
// writes and before the second starts, which then makes it anew: the first
// must take the lock on the new one from its next write on.
TEST(FlashImageKill, TwoWritersOnTheirOwnHalvesKilledAtRandomKeepEachHalf) {
    constexpr std::size_t kHalf = kKillFlashBytes / 2;
    const fs::path folder = fs::temp_directory_path() / ("vnxsim_halves_" + std::to_string(getpid()));
    const std::string image = (folder / "flash.bin").string();
    auto* shared = static_cast<Acknowledged*>(
        mmap(nullptr, sizeof(Acknowledged), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    std::mt19937 random(777);
    for (const bool deleteLock : {false, true}) {
        SCOPED_TRACE(deleteLock ? "the lock file deleted between the writers" : "the lock file kept");
        fs::remove_all(folder);
        fs::create_directories(folder);
        KillWrite before[2] = {{-1, 0}, {-1, 0}};
        int killed = 0;
        constexpr int kRounds = 60;
        for (int round = 0; round < kRounds; ++round) {
            const std::uint32_t first = static_cast<std::uint32_t>(round) * 1000000u;
            pid_t writers[2];
            shared->hold = deleteLock;
            for (int w = 0; w < 2; ++w) {
                shared->number[w] = static_cast<std::int64_t>(first) - 1;
                if (w == 1 && deleteLock) {
                    ASSERT_TRUE(WaitFor([&] { return shared->held[0].load(); })) << "round " << round;
                    fs::remove(image + ".lock");
                }
                writers[w] = fork();
                ASSERT_GE(writers[w], 0);
                if (writers[w] == 0)
                    Write(w, Keeping{false, image}, first, shared, static_cast<std::uint32_t>(w * kHalf), kHalf);
            }
            shared->hold = false;
            // Every other round lets both writers through first; the others
            // may kill the first writer before its first write.
            const bool bothThrough = round % 2 == 1;
            const auto through = [&] {
                return shared->number[1] >= first && (!bothThrough || shared->number[0] >= first);
            };
            ASSERT_TRUE(WaitFor(through)) << "round " << round << ": writes got through";
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
            killed += KillAll(writers);
            const std::int64_t acknowledged[2] = {shared->number[0], shared->number[1]};
            const std::vector<std::uint8_t> loaded = LoadImage(image);
            for (int w = 0; w < 2; ++w) {
                const auto at = loaded.begin() + static_cast<std::ptrdiff_t>(w * kHalf);
                const auto found = WriteHeld(std::vector<std::uint8_t>(at, at + static_cast<std::ptrdiff_t>(kHalf)));
                ASSERT_TRUE(found) << "round " << round << ": half " << w << " torn";
                ASSERT_TRUE(RangeRightAfterRound(*found, before[w], w, acknowledged[w], first))
                    << "round " << round << ": half " << w << " holds write " << found->number << " of writer "
                    << found->writer << "; its writer acknowledged " << acknowledged[w];
                before[w] = *found;
            }
        }
        EXPECT_EQ(killed, 2 * kRounds) << "every writer was still writing when killed";
    }
    munmap(shared, sizeof(Acknowledged));
    sim::Reset();
    fs::remove_all(folder);
}

// A writer killed in the middle of writing: a file-size limit cuts its
// write short and the next part of the write kills it (SIGXFSZ). Cut in
// the journal, the image was not touched yet; cut in the image, the
// journal puts the old bytes back. Either way the old image is found whole.
// An image renamed into the cut one's place keeps its own bytes, and so
// does one copied over it in place, whose bytes the journal does not
// undo: that load fails and the journal stays. A program of another
// capacity, which cannot use the image, still puts the old bytes back, or
// leaves the journal to the next program.
TEST(FlashImageKill, AWriteCutShortLeavesTheOldImage) {
    enum class Then { Load, RenameOther, CopyOtherInPlace, LoadWithOtherCapacityFirst };
    struct Row {
        const char* where;
        std::uint32_t offset;
        std::int32_t count;
        rlim_t limit;
        Then then;
    };
    const Row rows[] = {
        {"in the journal", 0, 8192, 4096, Then::Load},
        {"in the image", 5000, 64, 5032, Then::Load},
        {"in an image replaced since", 5000, 64, 5032, Then::RenameOther},
        {"in an image copied over in place since", 5000, 64, 5032, Then::CopyOtherInPlace},
        {"in the image, a program of another capacity first", 5000, 64, 5032, Then::LoadWithOtherCapacityFirst},
    };
    const fs::path folder = fs::temp_directory_path() / ("vnxsim_cut_" + std::to_string(getpid()));
    const std::string image = (folder / "flash.bin").string();
    const std::vector<std::uint8_t> old = KillBlock(0, 77), fresh = KillBlock(1, 88), other = KillBlock(1, 99);
    auto writeOther = [&other](std::ostream&& file) {
        file.write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        fs::remove_all(folder);
        fs::create_directories(folder);
        sim::Reset(kKillFlashBytes);
        sim::SetFlashImage(image);
        VNX_Initialize();
        VNX_SetWriteProtect(0);
        ASSERT_EQ(VNX_WriteFlash(0, static_cast<std::int32_t>(old.size()), old.data()), 8192);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit limit{row.limit, row.limit};
            setrlimit(RLIMIT_FSIZE, &limit);
            VNX_WriteFlash(row.offset, row.count, fresh.data());
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer was not cut short";
        const std::uintmax_t hot = fs::file_size(image + ".journal");
        std::vector<std::uint8_t> expected = old;
        if (row.then == Then::RenameOther) {
            writeOther(std::ofstream(image + ".other", std::ios::binary));
            fs::rename(image + ".other", image);
            expected = other;
        } else if (row.then == Then::CopyOtherInPlace) {
            writeOther(std::fstream(image, std::ios::binary | std::ios::in | std::ios::out));  // the same file
            expected = std::vector<std::uint8_t>(kKillFlashBytes, 0xFF);                       // never loaded
        } else if (row.then == Then::LoadWithOtherCapacityFirst) {
            sim::Reset(2 * kKillFlashBytes);
            sim::SetFlashImage(image);
            std::ifstream file(image, std::ios::binary);
            const bool repaired = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}) == old;
            EXPECT_TRUE(repaired || fs::file_size(image + ".journal") == hot)
                << "the other capacity's program neither put the old bytes back nor kept the journal";
        }
        EXPECT_EQ(LoadImage(image), expected);
        if (row.then == Then::CopyOtherInPlace) {
            EXPECT_EQ(fs::file_size(image + ".journal"), hot) << "the journal is kept";
            std::ifstream file(image, std::ios::binary);
            EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}), other)
                << "the copied image is kept";
        } else {
            EXPECT_EQ(fs::file_size(image + ".journal"), 0u) << "the journal is done with";
        }
    }
    sim::Reset();
    fs::remove_all(folder);
}

// A native writer and a Windows one under Wine at once, each on its own
// half: the native library's locks and the DLL's (LockFileEx, which Wine
// makes a lock of the file too) keep each other out. The Windows writer
// runs throughout and prints each number it got acknowledged; native
// writers are started and killed again and again beside it, and the image
// loaded after each kill. Each half holds its writer's last acknowledged
// write or a later one (the one in flight, once its writer is killed):
// never an older one, which a load or a write rolling back the other
// program's journal while that program still writes would leave. So with
// the flash kept in the state folder, whose change lock both take in the
// state's shared memory, and take over from a killed holder. Run by
// the ctest flash_image_kill_native_wine, which names the Windows program
// in VNX_WINE_WRITER and its Wine prefix in WINEPREFIX.
TEST(FlashImageKill, ANativeAndAWineWriterOnTheirOwnHalvesKeepEachHalf) {
    const char* program = std::getenv("VNX_WINE_WRITER");
    if (program == nullptr || std::getenv("WINEPREFIX") == nullptr) GTEST_SKIP() << "no Windows writer named";
    constexpr std::size_t kHalf = kKillFlashBytes / 2;
    for (const bool stateFolder : {false, true}) {
        SCOPED_TRACE(stateFolder ? "the flash kept in the state folder" : "the flash in an image");
        const fs::path folder = fs::temp_directory_path() / ("vnxsim_wine_halves_" + std::to_string(getpid()));
        const Keeping kept{stateFolder, (folder / (stateFolder ? "state" : "flash.bin")).string()};
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string printed = (folder / "acknowledged.txt").string();
        auto* shared = static_cast<Acknowledged*>(
            mmap(nullptr, sizeof(Acknowledged), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(shared, MAP_FAILED);
        // The last whole line the Windows writer printed; -1 for none.
        auto printedLast = [&]() -> std::int64_t {
            std::ifstream file(printed);
            const std::string text{std::istreambuf_iterator<char>(file), {}};
            const std::size_t end = text.rfind('\n');
            if (end == std::string::npos) return -1;
            const std::size_t start = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
            return std::stoll(text.substr(start == std::string::npos ? 0 : start + 1));
        };
        const pid_t windows = fork();
        ASSERT_GE(windows, 0);
        if (windows == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (!std::freopen(printed.c_str(), "w", stdout)) _exit(2);
            // Wine's drive Z: is the root.
            setenv(stateFolder ? "VNXSIM_STATE" : "VNXSIM_FLASH", ("Z:" + kept.path).c_str(), 1);
            setenv("VNXSIM_FLASH_BYTES", std::to_string(kKillFlashBytes).c_str(), 1);
            setenv("WINEDEBUG", "-all", 1);
            execl("/usr/lib/wine/wine64", "wine64", program, "half", "1", "0", nullptr);
            _exit(2);
        }
        ASSERT_TRUE(WaitFor([&] { return printedLast() >= 0; }, std::chrono::seconds(120)))
            << "the Windows writer got no write through";
        // Checks the image as loaded now: half 0 against its killed writer,
        // half 1 against the Windows writer's acknowledged writes.
        auto check = [&](const std::string& when, const KillWrite& before0, std::int64_t acknowledged0, std::uint32_t first,
                         std::int64_t acknowledged1, bool windowsKilled) {
            const std::vector<std::uint8_t> loaded = Load(kept);
            std::optional<KillWrite> found[2];
            for (int w = 0; w < 2; ++w) {
                const auto at = loaded.begin() + static_cast<std::ptrdiff_t>(w * kHalf);
                found[w] = WriteHeld(std::vector<std::uint8_t>(at, at + static_cast<std::ptrdiff_t>(kHalf)));
                EXPECT_TRUE(found[w]) << when << ": half " << w << " torn";
            }
            if (!found[0] || !found[1]) return std::optional<KillWrite>{};
            EXPECT_TRUE(RangeRightAfterRound(*found[0], before0, 0, acknowledged0, first))
                << when << ": half 0 holds write " << found[0]->number << " of writer " << found[0]->writer
                << "; its writer acknowledged " << acknowledged0;
            // The Windows writer may have had one more write acknowledged than
            // it printed, and then one in flight.
            const std::int64_t number = found[1]->number;
            EXPECT_TRUE(found[1]->writer == 1 && number >= acknowledged1 && (!windowsKilled || number <= acknowledged1 + 2))
                << when << ": half 1 holds write " << number << " of writer " << found[1]->writer
                << "; the Windows writer acknowledged " << acknowledged1;
            return found[0];
        };
        std::mt19937 random(2468);
        KillWrite before{-1, 0};
        constexpr int kRounds = 40;
        for (int round = 0; round < kRounds && !::testing::Test::HasFailure(); ++round) {
            const std::uint32_t first = static_cast<std::uint32_t>(round + 1) * 1000000u;
            shared->number[0] = static_cast<std::int64_t>(first) - 1;
            const pid_t writers[1] = {fork()};
            ASSERT_GE(writers[0], 0);
            if (writers[0] == 0) Write(0, kept, first, shared, 0, kHalf);
            ASSERT_TRUE(WaitFor([&] { return shared->number[0] >= first; })) << "round " << round;
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 50000)(random)));
            ASSERT_EQ(KillAll(writers), 1) << "round " << round << ": the native writer ended by itself";
            const std::int64_t acknowledged1 = printedLast();
            if (const auto found =
                    check("round " + std::to_string(round), before, shared->number[0], first, acknowledged1, false))
                before = *found;
        }
        const pid_t last[1] = {windows};
        EXPECT_EQ(KillAll(last), 1) << "the Windows writer ended by itself";
        const std::int64_t windowsWrites = printedLast() + 1;
        check("the Windows writer killed", before, before.number, 0, windowsWrites - 1, true);
        std::printf("native writers killed in %d rounds; the Windows writer had %lld writes acknowledged\n", kRounds,
                    static_cast<long long>(windowsWrites));
        munmap(shared, sizeof(Acknowledged));
        sim::Reset();
        fs::remove_all(folder);
    }
}

}  // namespace
