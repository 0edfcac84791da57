// Simulated modules that live on between programs in a state folder: what
// one program changes another sees at its next call; a kill keeps every
// change reported done; a power loss leaves the state of a flush, a later
// one, or one reported torn; a state that may only be read is read; a
// power cycle, a deleted folder and a state of another format.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "device/VnxCamLib.h"
#include "simulator/control.h"
#include "simulator/module_state.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Scratch {
    Scratch() : folder(fs::temp_directory_path() / ("vnxsim_modules_" + std::to_string(::getpid()))) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto& entry : fs::recursive_directory_iterator(folder, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    }
    std::string State() const { return (folder / "state").string(); }
    std::string Module() const { return (folder / "state" / "device-0" / "module").string(); }
    fs::path folder;
};

Bytes ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// This program's library, started anew on the state folder.
void Open(const std::string& state, bool syncEachCall = false, bool powerCycle = false) {
    sim::Reset();
    sim::SetI2CSlaves({0x20, sim::kSensorSlave, sim::kEepromSlave});
    sim::SetStateFolder(state, syncEachCall, powerCycle);
    VNX_Initialize();
}

// Another program on the same modules: body's result is its exit status
// (0 when it holds). It ends as a kill would end it, without a flush, unless
// it is to uninitialize first. unprivileged: it runs as "nobody" when this
// one runs as root, so that only the permissions of the files keep it out.
int Another(const std::string& state, const std::function<bool()>& body, bool uninitialize = false,
            bool syncEachCall = false, bool unprivileged = false) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        Open(state, syncEachCall);
        const bool held = body();
        if (uninitialize) VNX_UnInitialize();
        _exit(held ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::uint8_t Asic(std::uint16_t address) {
    std::uint8_t value = 0;
    return VNX_ReadASICRegister(address, &value) == 1 ? value : 0xEE;
}

std::uint8_t Sensor(std::uint16_t address) {
    std::uint32_t value = 0;
    return VNX_ReadSensorRegister(address, &value, 1) == 1 ? static_cast<std::uint8_t>(value) : 0xEE;
}

Bytes I2C(std::uint16_t slave, std::uint16_t param, std::uint32_t reg) {
    Bytes bytes(8);
    VNX_ProcConfigureI2C(slave, param);
    if (VNX_ProcReadFromI2C(reg, 8, bytes.data()) != 1) return {};
    return bytes;
}

bool WriteI2C(std::uint16_t slave, std::uint16_t param, std::uint32_t reg, const Bytes& bytes) {
    VNX_ProcConfigureI2C(slave, param);
    return VNX_ProcWriteToI2C(reg, static_cast<std::int32_t>(bytes.size()), bytes.data()) == 1;
}

Bytes Flash(std::uint32_t address, std::int32_t count = 8) {
    Bytes bytes(static_cast<std::size_t>(count));
    if (VNX_ReadFlash(address, count, bytes.data()) != count) return {};
    return bytes;
}

bool WriteUnprotected(std::uint32_t address, const Bytes& bytes) {
    return VNX_WriteFlash(address, static_cast<std::int32_t>(bytes.size()), bytes.data()) ==
           static_cast<std::int32_t>(bytes.size());
}

bool WriteFlash(std::uint32_t address, const Bytes& bytes) {
    VNX_SetWriteProtect(0);
    const bool written = VNX_WriteFlash(address, static_cast<std::int32_t>(bytes.size()), bytes.data()) ==
                         static_cast<std::int32_t>(bytes.size());
    return VNX_SetWriteProtect(1) == 1 && written;
}

const Bytes kBlock = {1, 2, 3, 4, 5, 6, 7, 8};

struct Space {
    const char* name;
    std::function<bool()> write;
    std::function<bool()> reads;  // whether the write is there
};

const Space kSpaces[] = {
    {"controller", [] { return VNX_WriteASICRegister(0x20, 0x5A) == 1; }, [] { return Asic(0x20) == 0x5A; }},
    {"sensor", [] { return VNX_WriteSensorRegister(0x3100, 0x66, 1) == 1; }, [] { return Sensor(0x3100) == 0x66; }},
    {"EEPROM", [] { return WriteI2C(sim::kEepromSlave, 1, 0x10, kBlock); },
     [] { return I2C(sim::kEepromSlave, 1, 0x10) == kBlock; }},
    {"another slave", [] { return WriteI2C(0x20, 2, 0x1234, kBlock); }, [] { return I2C(0x20, 2, 0x1234) == kBlock; }},
    {"flash", [] { return WriteFlash(0x100, kBlock); }, [] { return Flash(0x100) == kBlock; }},
    {"protection", [] { return VNX_SetWriteProtect(0) == 1; },
     [] { return VNX_WriteFlash(0x200, 8, kBlock.data()) == 8; }},
};

TEST(ModuleState, AChangeInOneProgramIsSeenByTheNextCallOfAnother) {
    for (const Space& space : kSpaces) {
        SCOPED_TRACE(space.name);
        const Scratch scratch;
        Open(scratch.State());
        ASSERT_EQ(Asic(0), 0x56) << "a new module";
        EXPECT_FALSE(space.reads()) << "not there before";
        EXPECT_EQ(Another(scratch.State(), space.write), 0) << "the write in the other program";
        EXPECT_TRUE(space.reads()) << "seen by this program's next call, though the other was killed unflushed";
        EXPECT_EQ(Another(scratch.State(), space.reads), 0) << "seen by a program started later";
    }
    sim::Reset();
}

// A kill in the middle of a change as large as the flash (a whole 4 MiB
// written in one call, which takes milliseconds, where making the next
// block takes less) leaves it whole: the flash holds the last write the
// writer saw done, or the one in flight.
TEST(ModuleState, AKillInTheMiddleOfALargeChangeLeavesItWhole) {
    constexpr std::size_t kFlash = 4 << 20;
    // Write n: its number in the first 4 bytes, its low byte in all others.
    auto block = [](std::uint32_t number) {
        Bytes bytes(kFlash, static_cast<std::uint8_t>(number));
        std::memcpy(bytes.data(), &number, 4);
        return bytes;
    };
    auto held = [](const Bytes& flash) -> std::optional<std::uint32_t> {
        std::uint32_t number = 0;
        std::memcpy(&number, flash.data(), 4);
        const auto low = static_cast<std::uint8_t>(number);
        if (!std::all_of(flash.begin() + 4, flash.end(), [low](std::uint8_t byte) { return byte == low; }))
            return std::nullopt;
        return number;
    };
    const Scratch scratch;
    auto* acknowledged = static_cast<std::atomic<std::int64_t>*>(
        mmap(nullptr, sizeof(std::atomic<std::int64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(acknowledged, MAP_FAILED);
    std::mt19937 random(99);
    sim::Reset(kFlash);
    sim::SetStateFolder(scratch.State());
    for (int round = 0; round < 12; ++round) {
        const auto first = static_cast<std::uint32_t>(round + 1) * 1000u;
        *acknowledged = static_cast<std::int64_t>(first) - 1;
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            sim::Reset(kFlash);
            sim::KeepCallLog(false);
            sim::SetStateFolder(scratch.State());
            VNX_Initialize();
            VNX_SetWriteProtect(0);
            for (std::uint32_t number = first;; ++number) {
                const Bytes bytes = block(number);
                if (VNX_WriteFlash(0, static_cast<std::int32_t>(kFlash), bytes.data()) !=
                    static_cast<std::int32_t>(kFlash))
                    _exit(3);
                *acknowledged = number;
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (*acknowledged < static_cast<std::int64_t>(first) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
        kill(writer, SIGKILL);
        int status = 0;
        waitpid(writer, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer ended by itself";
        const std::int64_t last = *acknowledged;
        const auto found = held(sim::DeviceState(0).flash);
        ASSERT_TRUE(found) << "round " << round << ": the flash is torn";
        EXPECT_TRUE(*found == last || *found == last + 1)
            << "round " << round << ": holds write " << *found << "; the writer saw " << last << " done";
    }
    munmap(acknowledged, sizeof(std::atomic<std::int64_t>));
    sim::Reset();
}

// A read that takes no lock holds only when no change came in between: the
// token it took before is no longer good once another program (here a
// second ModuleState on the same folder, which takes the lock as another
// program does) changed the module, also by a change that a kill cut short
// and the next locker completed.
TEST(ModuleState, AReadWithoutTheLockHoldsOnlyWhenNothingChangedMeanwhile) {
    const Scratch scratch;
    sim::ModuleState reader(scratch.State(), 0, sim::kDefaultFlashBytes, false);
    sim::ModuleState writer(scratch.State(), 0, sim::kDefaultFlashBytes, false);
    ASSERT_FALSE(reader.ReadBegin()) << "the first call checks the state under the lock";
    ASSERT_FALSE(reader.Begin());
    reader.End();
    const auto token = reader.ReadBegin();
    ASSERT_TRUE(token);
    EXPECT_TRUE(reader.ReadHolds(*token)) << "nothing changed";
    const std::uint8_t value = 0x5A;
    ASSERT_FALSE(writer.Begin());
    ASSERT_FALSE(writer.Write(sim::Region::Asic, 0x20, &value, 1));
    writer.End();
    EXPECT_FALSE(reader.ReadHolds(*token)) << "a change came in between";
    const auto again = reader.ReadBegin();
    ASSERT_TRUE(again);
    EXPECT_EQ(reader.Bytes(sim::Region::Asic)[0x20], 0x5A);
    EXPECT_TRUE(reader.ReadHolds(*again));
    // A change cut short: its journal's pending mark, as a kill leaves it
    // (the record is the write above, made again when completed).
    std::fstream(scratch.Module(), std::ios::binary | std::ios::in | std::ios::out).seekp(40).put(1);
    EXPECT_FALSE(reader.ReadHolds(*again)) << "a change is in the making";
    EXPECT_FALSE(reader.ReadBegin());
    ASSERT_FALSE(writer.Begin()) << "the next locker completes it";
    writer.End();
    EXPECT_FALSE(reader.ReadHolds(*again)) << "a change was completed in between";
    EXPECT_TRUE(reader.ReadBegin());
}

// What the disk may hold after a power loss: the state of a flush, pages of
// later changes in it, or a change whose journal reached the disk before
// its bytes did. A state torn so is set back to the copy of its last flush,
// and the call that finds it fails; without a whole copy, every call fails.
TEST(ModuleState, APowerLossLeavesAWholeStateOrOneReportedTorn) {
    enum class Found { Flushed, Later, SetBack, Torn };
    struct Row {
        const char* what;
        bool syncEachCall;
        // The file as the disk holds it, from the flushed one and the one
        // the page cache held when the power went.
        std::function<Bytes(const Bytes& flushed, const Bytes& later)> disk;
        Found found;
        bool copyLost = false;  // the copy of the last flush is gone too
    };
    // The file's 4 KiB pages that differ, the header (the first) aside.
    auto changedPages = [](const Bytes& a, const Bytes& b) {
        std::vector<std::size_t> pages;
        for (std::size_t at = 4096; at < a.size(); at += 4096)
            if (!std::equal(a.begin() + at, a.begin() + at + 4096, b.begin() + at)) pages.push_back(at);
        return pages;
    };
    auto pageOf = [](Bytes into, const Bytes& from, std::size_t at) {
        std::copy(from.begin() + at, from.begin() + at + 4096, into.begin() + at);
        return into;
    };
    const Row rows[] = {
        {"nothing after the flush reached the disk", false, [](const Bytes& flushed, const Bytes&) { return flushed; },
         Found::Flushed},
        {"the flushed header, the later pages", false,
         [&](const Bytes& flushed, const Bytes& later) { return pageOf(later, flushed, 0); }, Found::SetBack},
        {"the later header, a flushed page", false,
         [&](const Bytes& flushed, const Bytes& later) {
             return pageOf(later, flushed, changedPages(flushed, later).back());
         },
         Found::SetBack},
        {"the later header, a flushed page, no copy of the flush", false,
         [&](const Bytes& flushed, const Bytes& later) {
             return pageOf(later, flushed, changedPages(flushed, later).back());
         },
         Found::Torn, true},
        {"the last change's journal, not its bytes", true,
         [&](const Bytes& flushed, const Bytes& later) {
             Bytes disk = pageOf(later, flushed, changedPages(flushed, later).back());
             disk[40] = 1;  // the journal's mark: its change is pending
             return disk;
         },
         Found::Later},
    };
    const Bytes first(8, 0x11), second(8, 0x22);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Scratch scratch;
        // The write at 0x8000 is the last change, the one in the journal.
        auto write = [](const Bytes& bytes) {
            return [&bytes] {
                return VNX_SetWriteProtect(0) == 1 && WriteUnprotected(0, bytes) && WriteUnprotected(0x8000, bytes);
            };
        };
        ASSERT_EQ(Another(scratch.State(), write(first), true), 0);
        const Bytes flushed = ReadFile(scratch.Module());
        ASSERT_EQ(Another(scratch.State(), write(second), false, row.syncEachCall), 0);
        WriteFile(scratch.Module(), row.disk(flushed, ReadFile(scratch.Module())));
        if (row.copyLost) fs::remove(scratch.Module() + ".saved");
        testing::internal::CaptureStderr();
        Open(scratch.State());
        const bool firstFails = Flash(0).empty();
        const Bytes at0 = Flash(0), at8000 = Flash(0x8000);
        const std::string said = testing::internal::GetCapturedStderr();
        if (row.found == Found::Torn) {
            EXPECT_TRUE(firstFails && at0.empty() && at8000.empty()) << "a torn state is not read";
            EXPECT_NE(said.find(scratch.Module() + " is torn"), std::string::npos) << said;
        } else if (row.found == Found::SetBack) {
            EXPECT_TRUE(firstFails) << "the call that finds it torn fails";
            EXPECT_EQ(at0, first);
            EXPECT_EQ(at8000, first);
            EXPECT_NE(said.find(scratch.Module() + " was torn (was the power lost before it reached the disk?); the "
                                                   "state of its last flush is back"),
                      std::string::npos)
                << said;
        } else {
            EXPECT_FALSE(firstFails);
            const Bytes& expected = row.found == Found::Flushed ? first : second;
            EXPECT_EQ(at0, expected);
            EXPECT_EQ(at8000, expected);
            EXPECT_EQ(said, "");
        }
    }
    sim::Reset();
}

// A state (and a flash image) in a folder this program may not write: read
// as it is, every change refused with a line that says why.
TEST(ModuleState, AStateThatMayOnlyBeReadIsRead) {
    const Scratch scratch;
    const std::string image = (scratch.folder / "image" / "flash.bin").string();
    fs::create_directories(scratch.folder / "image");
    WriteFile(image, Bytes(sim::kDefaultFlashBytes, 0x33));
    ASSERT_EQ(Another(
                  scratch.State(),
                  [] {
                      return VNX_WriteASICRegister(0x20, 0x5A) == 1 && VNX_SetWriteProtect(0) == 1 &&
                             WriteUnprotected(0, kBlock);
                  },
                  true),
              0);
    for (const fs::path& folder : {scratch.folder / "state" / "device-0", scratch.folder / "image"}) {
        for (const auto& entry : fs::directory_iterator(folder)) ::chmod(entry.path().c_str(), 0444);
        ::chmod(folder.c_str(), 0555);
    }
    const auto readOnly = [&] {
        testing::internal::CaptureStderr();
        const bool reads = Asic(0x20) == 0x5A && Flash(0) == kBlock;
        const bool refused =
            VNX_WriteASICRegister(0x20, 0x11) == 0 && VNX_SetWriteProtect(1) == 0 && Asic(0x20) == 0x5A;
        sim::SetFlashImage(image);
        const bool imageReads = Flash(0) == Bytes(8, 0x33);
        const bool imageRefused = VNX_WriteFlash(0, 8, kBlock.data()) == 0 && Flash(0) == Bytes(8, 0x33);
        const std::string said = testing::internal::GetCapturedStderr();
        return reads && refused && imageReads && imageRefused &&
               said.find("may only be read; it is unchanged") != std::string::npos &&
               said.find("may only be read here (cannot make the lock file") != std::string::npos;
    };
    EXPECT_EQ(Another(scratch.State(), readOnly, false, false, true), 0);
}

// A program that may only read takes no lock: while another program writes
// the flash again and again, each of its reads holds one write whole; a
// change cut short (its pending mark, as a kill leaves it, its holder gone)
// fails its reads, saying why, until a program that may write completes it.
TEST(ModuleState, AProgramThatMayOnlyReadReadsWholeWritesAndWaitsForACutChange) {
    const Scratch scratch;
    ASSERT_EQ(Another(scratch.State(), [] { return WriteFlash(0, Bytes(512, 0)); }, true), 0);
    for (const auto& entry : fs::directory_iterator(scratch.folder / "state" / "device-0"))
        ::chmod(entry.path().c_str(), 0444);
    ::chmod((scratch.folder / "state" / "device-0").c_str(), 0555);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // no writer outlives a test that stopped early
        Open(scratch.State());
        VNX_SetWriteProtect(0);
        // A pause between writes, as a program's own work between its calls
        // gives it: a writer with none keeps a change in the making nearly
        // all the time.
        for (std::uint8_t value = 1;; ++value) {
            WriteUnprotected(0, Bytes(512, value));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    const auto wholeReads = [] {
        int whole = 0;
        for (int read = 0; read < 3000; ++read) {
            const Bytes bytes = Flash(0, 512);
            whole += !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [&](auto b) { return b == bytes[0]; });
        }
        return whole == 3000;
    };
    EXPECT_EQ(Another(scratch.State(), wholeReads, false, false, true), 0) << "a read saw parts of two writes";
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    Open(scratch.State());
    ASSERT_NE(Flash(0), Bytes{}) << "the writer's last change made";
    std::fstream(scratch.Module(), std::ios::binary | std::ios::in | std::ios::out).seekp(40).put(1);
    const auto refused = [] {
        testing::internal::CaptureStderr();
        const bool failed = Flash(0).empty();
        const std::string said = testing::internal::GetCapturedStderr();
        return failed && said.find("holds a change cut short, which only a program that may write it can complete") !=
                             std::string::npos;
    };
    EXPECT_EQ(Another(scratch.State(), refused, false, false, true), 0);
    EXPECT_NE(Flash(0), Bytes{}) << "a program that may write completes it";
    EXPECT_EQ(Another(scratch.State(), [] { return !Flash(0).empty(); }, false, false, true), 0);
    sim::Reset();
}

// What a program finds of a module another program changed: all of it; the
// flash and the EEPROM only after a power cycle (registers at their
// defaults, protection on); a new module once its folder is deleted; and
// nothing of a state of another format, which stays as it is.
TEST(ModuleState, AModuleStartsKeptPowerCycledNewOrRefused) {
    enum class Then { Keep, PowerCycle, DeleteFolder, OtherFormat };
    struct Row {
        const char* what;
        Then then;
        bool registersKept, flashKept, protectionOn;
    };
    const Row rows[] = {
        {"kept", Then::Keep, true, true, false},
        {"power cycled", Then::PowerCycle, false, true, true},
        {"its folder deleted", Then::DeleteFolder, false, false, true},
    };
    auto change = [] {
        return VNX_WriteASICRegister(0x20, 0x5A) == 1 && VNX_WriteSensorRegister(0x3100, 0x66, 1) == 1 &&
               WriteI2C(0x20, 1, 0x10, kBlock) && WriteI2C(sim::kEepromSlave, 1, 0x10, kBlock) &&
               WriteFlash(0, kBlock) && VNX_SetWriteProtect(0) == 1;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Scratch scratch;
        ASSERT_EQ(Another(scratch.State(), change, true), 0);
        if (row.then == Then::DeleteFolder) fs::remove_all(scratch.folder / "state" / "device-0");
        Open(scratch.State(), false, row.then == Then::PowerCycle);
        EXPECT_EQ(Asic(0x20) == 0x5A, row.registersKept);
        EXPECT_EQ(Sensor(0x3100) == 0x66, row.registersKept);
        EXPECT_EQ(I2C(0x20, 1, 0x10) == kBlock, row.registersKept);
        EXPECT_EQ(Asic(0), 0x56) << "the identity stays";
        EXPECT_EQ(I2C(sim::kEepromSlave, 1, 0x10) == kBlock, row.flashKept);
        EXPECT_EQ(Flash(0) == kBlock, row.flashKept);
        EXPECT_EQ(sim::DeviceState(0).writeProtected, row.protectionOn);
    }
    const Scratch scratch;
    ASSERT_EQ(Another(scratch.State(), change, true), 0);
    Bytes other = ReadFile(scratch.Module());
    other[8] = 2;  // the format's version
    WriteFile(scratch.Module(), other);
    testing::internal::CaptureStderr();
    Open(scratch.State());
    EXPECT_EQ(Asic(0x20), 0xEE) << "the call fails";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(scratch.Module() + " is of format 2, which this library (format 1) does not read"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadFile(scratch.Module()), other) << "left as it is";
    sim::Reset();
}

}  // namespace
