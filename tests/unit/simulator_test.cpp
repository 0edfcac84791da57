// The simulated bench of camera modules: its device rules, its trace and its
// settings, in-process and from the environment.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <type_traits>

#include "device/VnxCamLib.h"
#include "device/trace_line.h"
#include "os/file.h"
#include "simulator/control.h"
#include "simulator/flash_image.h"
#include "simulator/library.h"
#include "tests/simulator_settings.h"

namespace {

namespace fs = std::filesystem;

// Tests the simulated camera-module library: the VNX_ functions against the devices' flash,
// registers, I2C bus and EEPROM, and the fault injection and call trace. It also covers the
// parsing of VNXSIM_ environment settings into a sim::Library, and the flash image files that keep
// each device's flash on disk and share it between programs under a lock file. SimulatorTest
// resets the global simulator before each test. The environment tests build a fresh Library
// through Loaded, and the image tests use sim::FlashImage and a forked LockHolder directly. Files
// a test makes go in a Scratch folder that is removed when it ends.
class SimulatorTest : public ::testing::Test {
protected:
    // Each test starts from the simulator's defaults, whatever the previous test left set.
    void SetUp() override { sim::Reset(); }
};

// A fresh folder for one test's files.
struct Scratch {
    // The folder name carries the process id so separate test runs do not share it; a leftover
    // folder of that name is removed first.
    explicit Scratch(const std::string& name = "test")
        : folder(fs::temp_directory_path() / ("vnxsim_" + name + "_" + std::to_string(::getpid()))) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~Scratch() { fs::remove_all(folder); }
    // Joins a file name onto the folder and returns it as a string path.
    std::string operator/(const std::string& name) const { return (folder / name).string(); }
    fs::path folder;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The list of functions and the header agree: each listed name is declared,
// with the argument bytes the list gives for its __stdcall decoration (on
// the 32-bit stack, where a pointer takes 4 bytes and so does a smaller
// integer).
template <typename Argument>
constexpr std::size_t kStackSlot = std::is_pointer_v<Argument> ? 4 : (sizeof(Argument) + 3) / 4 * 4;
// Only declared: only the function-type specialisation below is defined, so StackBytes of anything
// else fails to compile.
template <typename Function>
struct StackBytes;
template <typename Result, typename... Arguments>
struct StackBytes<Result(Arguments...)> {
    // Sums the slots of all arguments, e.g. (std::uint32_t, std::uint16_t, const std::uint8_t*)
    // gives 4 + 4 + 4 = 12, and no arguments give 0.
    static constexpr std::size_t value = (kStackSlot<Arguments> + ... + 0);
};
// Checks one list entry; a mismatch fails the build with the function's name as the message.
#define VNX_CHECK_ENTRY(name, bytes) static_assert(StackBytes<decltype(VNX_##name)>::value == (bytes), "VNX_" #name);
// VNX_FUNCTIONS applies the check to every listed name and byte count.
VNX_FUNCTIONS(VNX_CHECK_ENTRY)
#undef VNX_CHECK_ENTRY

TEST(SimulatorFunctions, EveryFunctionHasItsNameOnce) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < sim::kFunctionCount; ++i) {
        const std::string name = sim::FunctionName(static_cast<sim::Function>(i));
        // Each function's name must lead back to that same function.
        EXPECT_EQ(sim::FindFunction(name), static_cast<sim::Function>(i)) << name;
        names.insert(name);
    }
    // The set keeps only distinct names, so 19 here means 19 names with none repeated.
    EXPECT_EQ(names.size(), 19u);
}

TEST_F(SimulatorTest, NothingButInitializationWorksBeforeInitialize) {
    std::uint8_t byte = 0;
    // Before VNX_Initialize every call but Initialize fails with 0.
    EXPECT_EQ(VNX_ReadASICRegister(0, &byte), 0);
    EXPECT_EQ(VNX_SetWriteProtect(0), 0);
    EXPECT_EQ(VNX_GetFlashSize(), 0);
    EXPECT_EQ(VNX_Initialize(), 1);
    EXPECT_EQ(VNX_ReadASICRegister(0, &byte), 1);
    EXPECT_EQ(VNX_UnInitialize(), 1);
    EXPECT_EQ(VNX_ReadASICRegister(0, &byte), 0);
    // The log shows output bytes in brackets, empty when the call failed, so only the successful
    // read shows the register byte.
    EXPECT_EQ(sim::CallLog(),
              (std::vector<std::string>{"VNX_ReadASICRegister(0x0, []) = 0", "VNX_SetWriteProtect(0x0) = 0",
                                        "VNX_GetFlashSize() = 0", "VNX_Initialize() = 1",
                                        "VNX_ReadASICRegister(0x0, [56]) = 1", "VNX_UnInitialize() = 1",
                                        "VNX_ReadASICRegister(0x0, []) = 0"}));
}

TEST_F(SimulatorTest, FlashFollowsCapacitySizeAndProtection) {
    // The same rules must hold at the smallest, default and largest capacity.
    for (const std::size_t capacity : {sim::kSmallestFlashBytes, sim::kDefaultFlashBytes, sim::kLargestFlashBytes}) {
        SCOPED_TRACE(capacity);
        ASSERT_TRUE(sim::Reset(capacity));
        const auto size = static_cast<std::int32_t>(capacity);
        VNX_Initialize();
        const std::uint8_t data[4] = {1, 2, 3, 4};
        std::uint8_t read[4] = {};
        EXPECT_EQ(VNX_GetFlashSize(), size);
        // Reading 4 bytes from the last address returns 1: a read is cut at the capacity.
        EXPECT_EQ(VNX_ReadFlash(static_cast<std::uint32_t>(size - 1), 4, read), 1);
        EXPECT_EQ(read[0], 0xFF) << "erased";
        // Flash starts write-protected, so writing and erasing fail until SetWriteProtect(0).
        EXPECT_EQ(VNX_WriteFlash(0, 4, data), 0) << "protected at start";
        EXPECT_EQ(VNX_EraseAll(), 0);
        VNX_SetWriteProtect(0);
        // The held size must be from 1 up to the capacity; 0 and capacity + 1 are refused.
        EXPECT_EQ(VNX_SetFlashSize(0), 0);
        EXPECT_EQ(VNX_SetFlashSize(size + 1), 0);
        EXPECT_EQ(VNX_SetFlashSize(size), 1);
        EXPECT_EQ(VNX_SetFlashSize(100), 1);
        EXPECT_EQ(VNX_GetFlashSize(), 100);
        // With the size held at 100, a 4-byte write at 98 stops after 2 bytes, and a read at 100
        // finds nothing.
        EXPECT_EQ(VNX_WriteFlash(98, 4, data), 2) << "cut at the held size";
        EXPECT_EQ(VNX_ReadFlash(98, 4, read), 2);
        EXPECT_EQ(read[0], 1);
        EXPECT_EQ(VNX_ReadFlash(100, 1, read), 0);
        EXPECT_EQ(VNX_EraseAll(), 1);
        // An erase clears the whole capacity, not just the held 100 bytes, and the buffer keeps
        // its full size.
        EXPECT_EQ(sim::DeviceState(0).flash.size(), capacity);
        EXPECT_EQ(sim::DeviceState(0).flash[98], 0xFF);
    }
    // Reset refuses a capacity that is not a power of two or lies outside the smallest-to-largest
    // range.
    EXPECT_FALSE(sim::Reset(12288)) << "not a power of two";
    EXPECT_FALSE(sim::Reset(4096));
    EXPECT_FALSE(sim::Reset(2 * sim::kLargestFlashBytes));
}

TEST_F(SimulatorTest, AReadTakesAtMost512Bytes) {
    VNX_Initialize();
    std::vector<std::uint8_t> buffer(600, 0);
    // Exactly 512 bytes is allowed.
    EXPECT_EQ(VNX_ReadFlash(0, 512, buffer.data()), 512);
    // The remaining calls are left out of the call log.
    sim::KeepCallLog(false);
    // 513 bytes is refused outright rather than cut, and the buffer past 512 stays 0.
    EXPECT_EQ(VNX_ReadFlash(0, 513, buffer.data()), 0);
    EXPECT_EQ(buffer[512], 0) << "nothing written past the 512 bytes";
    // Ten bytes before the end, a 512-byte read returns the 10 bytes there.
    EXPECT_EQ(VNX_ReadFlash(static_cast<std::uint32_t>(sim::kDefaultFlashBytes - 10), 512, buffer.data()), 10);
}

TEST_F(SimulatorTest, NorFlashOnlyClearsBitsUntilErased) {
    // NOR mode ANDs each written byte into the flash until an erase.
    sim::SetNorFlash(true);
    VNX_Initialize();
    VNX_SetWriteProtect(0);
    const std::uint8_t first[2] = {0xF0, 0x0F}, second[2] = {0x3C, 0x3C};
    EXPECT_EQ(VNX_WriteFlash(0x10, 2, first), 2);
    // 0xF0 then 0x3C leaves 0xF0 & 0x3C = 0x30, and 0x0F then 0x3C leaves 0x0C; the write still
    // reports its full count.
    EXPECT_EQ(VNX_WriteFlash(0x10, 2, second), 2) << "a NOR write succeeds; its verify shows the AND";
    EXPECT_EQ(sim::DeviceState(0).flash[0x10], 0x30);
    EXPECT_EQ(sim::DeviceState(0).flash[0x11], 0x0C);
    EXPECT_EQ(VNX_EraseAll(), 1);
    EXPECT_EQ(VNX_WriteFlash(0x10, 2, second), 2);
    EXPECT_EQ(sim::DeviceState(0).flash[0x10], 0x3C);
    // Turning NOR off takes effect at the next write, with no erase needed.
    sim::SetNorFlash(false);
    EXPECT_EQ(VNX_WriteFlash(0x10, 2, first), 2);
    EXPECT_EQ(sim::DeviceState(0).flash[0x10], 0xF0) << "plain flash overwrites";
}

TEST_F(SimulatorTest, DevicesAreKeptApart) {
    sim::SetDevices(3);
    VNX_Initialize();
    std::uint16_t release = 0;
    // Index 3 is past the three devices: it is refused, and the selection stays at 0.
    EXPECT_EQ(VNX_SetDeviceIdx(3), 0);
    EXPECT_EQ(sim::SelectedDevice(), 0);
    ASSERT_EQ(VNX_SetDeviceIdx(2), 1);
    EXPECT_EQ(sim::SelectedDevice(), 2);
    const std::uint8_t data[2] = {0x11, 0x22};
    VNX_SetWriteProtect(0);
    // These setup calls change device 2 only.
    VNX_SetFlashSize(0x1000);
    EXPECT_EQ(VNX_WriteFlash(0x20, 2, data), 2);
    EXPECT_EQ(VNX_WriteASICRegister(0x40, 0x77), 1);
    EXPECT_EQ(VNX_WriteSensorRegister(0x3100, 0x66, 1), 1);
    VNX_ProcConfigureI2C(0xA0, 1);
    // Writes 0x11, 0x22 to the EEPROM at 5 and 6 on device 2.
    EXPECT_EQ(VNX_ProcWriteToI2C(0x5, 2, data), 1);
    EXPECT_EQ(VNX_GetBcdDevice(&release), 1);
    // The release number is 0x0100 plus the selected index, 0x0102 for device 2.
    EXPECT_EQ(release, 0x0102);

    ASSERT_EQ(VNX_SetDeviceIdx(0), 1);
    std::uint8_t byte = 0;
    // I2C configuration belongs to each device, so device 0 is unconfigured.
    EXPECT_EQ(VNX_ProcReadFromI2C(0x5, 1, &byte), 0) << "device 0 has no I2C configuration";
    EXPECT_EQ(VNX_GetFlashSize(), static_cast<std::int32_t>(sim::kDefaultFlashBytes));
    EXPECT_EQ(VNX_WriteFlash(0, 2, data), 0) << "device 0 is still protected";
    EXPECT_EQ(VNX_GetBcdDevice(&release), 1);
    EXPECT_EQ(release, 0x0100);
    const sim::State &zero = sim::DeviceState(0), &two = sim::DeviceState(2);
    EXPECT_EQ(zero.flash[0x20], 0xFF);
    EXPECT_EQ(two.flash[0x20], 0x11);
    EXPECT_EQ(sim::AsicRegister(0, 0x40), 0);
    EXPECT_EQ(sim::AsicRegister(2, 0x40), 0x77);
    EXPECT_EQ(sim::SensorRegister(0, 0x3100), 0);
    EXPECT_EQ(sim::SensorRegister(2, 0x3100), 0x66);
    EXPECT_EQ(zero.eeprom[0x6], 0xFF);
    EXPECT_EQ(two.eeprom[0x6], 0x22);
    EXPECT_TRUE(zero.writeProtected);
    EXPECT_FALSE(two.writeProtected);
    // Device 1 keeps its defaults even though SetDevices created it.
    EXPECT_EQ(sim::DeviceState(1).flashSize, static_cast<std::int32_t>(sim::kDefaultFlashBytes)) << "never selected";
    // Asking for a device past the count throws.
    EXPECT_THROW(sim::DeviceState(3), std::out_of_range);
}

TEST_F(SimulatorTest, AnyOfManyIndexesCanBeSelected) {
    sim::SetDevices(0x10000);
    VNX_Initialize();
    std::uint16_t release = 0;
    // With 0x10000 devices, the largest 16-bit index is valid.
    ASSERT_EQ(VNX_SetDeviceIdx(0xFFFF), 1);
    EXPECT_EQ(VNX_GetBcdDevice(&release), 1);
    EXPECT_EQ(release, 0x00FF) << "0x0100 + 0xFFFF, cut to 16 bits";
}

TEST_F(SimulatorTest, RegistersRejectReadOnlyAndOutOfRangeAddresses) {
    VNX_Initialize();
    std::uint32_t value = 0;
    // ASIC address 0 is read-only and 0x10000 is past the range, whose last writable address is
    // 0xFFFF.
    EXPECT_EQ(VNX_WriteASICRegister(0x0, 1), 0);
    EXPECT_EQ(VNX_WriteASICRegister(0x10000, 1), 0);
    EXPECT_EQ(VNX_WriteASICRegister(0xFFFF, 7), 1);
    // Sensor register 0x300A cannot be written but can be read, and writes must be one byte wide.
    EXPECT_EQ(VNX_WriteSensorRegister(0x300A, 1, 1), 0);
    EXPECT_EQ(VNX_WriteSensorRegister(0x3000, 1, 2), 0) << "width must be 1";
    EXPECT_EQ(VNX_ReadSensorRegister(0x300A, &value, 1), 1);
    EXPECT_EQ(value, 0x56u);
}

TEST_F(SimulatorTest, I2CReachesTheSensorAndTheEepromOnly) {
    VNX_Initialize();
    std::uint8_t bytes[4] = {0xA, 0xB, 0xC, 0xD};
    // Reads fail until ConfigureI2C has chosen a slave.
    EXPECT_EQ(VNX_ProcReadFromI2C(0, 4, bytes), 0) << "not configured";
    // An address width of 3 is refused; 1 and 2 are taken.
    EXPECT_EQ(VNX_ProcConfigureI2C(0xA0, 3), 0);
    EXPECT_EQ(VNX_ProcConfigureI2C(0x42, 1), 1);
    // 0x42 is accepted as a setting, but no device answers there.
    EXPECT_EQ(VNX_ProcReadFromI2C(0, 4, bytes), 0) << "no device answers";
    EXPECT_EQ(VNX_ProcConfigureI2C(0xA0, 1), 1);
    // With a one-byte address, 0x1FE becomes 0xFE, and the four bytes land at 0xFE, 0xFF, 0x00 and
    // 0x01.
    EXPECT_EQ(VNX_ProcWriteToI2C(0x1FE, 4, bytes), 1) << "the register address is one byte";
    EXPECT_EQ(sim::DeviceState(0).eeprom[0xFE], 0xA);
    EXPECT_EQ(sim::DeviceState(0).eeprom[0x01], 0xD) << "wraps at the end";
    // The sensor at 0x6C takes two-byte register addresses; reading 0x300A this way gives the same
    // 0x56 as ReadSensorRegister.
    EXPECT_EQ(VNX_ProcConfigureI2C(0x6C, 2), 1);
    EXPECT_EQ(VNX_ProcReadFromI2C(0x300A, 2, bytes), 1);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(VNX_ProcWriteToI2C(0x3009, 2, bytes), 0) << "chip id is read-only";
}

TEST_F(SimulatorTest, TheEepromWrapsAWriteInsideItsPage) {
    // Page sizes must be powers of two from 1 to 256.
    EXPECT_FALSE(sim::SetEepromPage(0));
    EXPECT_FALSE(sim::SetEepromPage(12));
    EXPECT_FALSE(sim::SetEepromPage(512));
    EXPECT_TRUE(sim::SetEepromPage(16));
    VNX_Initialize();
    const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    VNX_ProcConfigureI2C(0xA0, 1);
    // With 16-byte pages, 8 bytes at 0x1C fill 0x1C to 0x1F, then wrap to the start of the same
    // page for 0x10 to 0x13.
    EXPECT_EQ(VNX_ProcWriteToI2C(0x1C, 8, bytes), 1);
    const auto& eeprom = sim::DeviceState(0).eeprom;
    EXPECT_EQ(std::vector<std::uint8_t>(eeprom.begin() + 0x10, eeprom.begin() + 0x20),
              (std::vector<std::uint8_t>{5, 6, 7, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}));
    std::uint8_t read[8] = {};
    EXPECT_EQ(VNX_ProcReadFromI2C(0x1C, 8, read), 1);
    // A read is not wrapped: read[4] comes from 0x20, which is still erased.
    EXPECT_EQ(read[4], 0xFF) << "a read runs on past the page";
    ASSERT_EQ(VNX_SetDeviceIdx(0), 1);
    // Devices added after SetEepromPage get the same page size.
    sim::SetDevices(2);
    ASSERT_EQ(VNX_SetDeviceIdx(1), 1);
    EXPECT_EQ(VNX_ProcConfigureI2C(0xA0, 1), 1);
    // On device 1, 4 bytes at 0xFE put 1 and 2 at 0xFE and 0xFF, and wrap 3 and 4 to 0xF0 and
    // 0xF1.
    EXPECT_EQ(VNX_ProcWriteToI2C(0xFE, 4, bytes), 1);
    EXPECT_EQ(sim::DeviceState(1).eeprom[0xF0], 3) << "a device made later has the page too";
}

TEST_F(SimulatorTest, OnlyTheListedSlavesAnswer) {
    // A slave list is refused if any address is odd or above 0xFF.
    EXPECT_FALSE(sim::SetI2CSlaves({0x20, 0x21}));
    EXPECT_FALSE(sim::SetI2CSlaves({0x100}));
    EXPECT_TRUE(sim::SetI2CSlaves({0x20, 0x6C}));
    VNX_Initialize();
    std::uint8_t bytes[2] = {0x12, 0x34};
    VNX_ProcConfigureI2C(0xA0, 1);
    // Only listed slaves answer, so the EEPROM at 0xA0 no longer does.
    EXPECT_EQ(VNX_ProcReadFromI2C(0, 2, bytes), 0) << "the EEPROM is not listed";
    VNX_ProcConfigureI2C(0x20, 2);
    // Slave 0x20 answers from a memory of its own, which reads 0 before anything is written.
    EXPECT_EQ(VNX_ProcReadFromI2C(0x1234, 2, bytes), 1);
    EXPECT_EQ(bytes[0], 0);
    const std::uint8_t written[2] = {0xAB, 0xCD};
    EXPECT_EQ(VNX_ProcWriteToI2C(0x1234, 2, written), 1);
    EXPECT_EQ(VNX_ProcReadFromI2C(0x1235, 1, bytes), 1);
    // Writing 0xAB, 0xCD at 0x1234 puts 0xCD at 0x1235.
    EXPECT_EQ(bytes[0], 0xCD) << "a slave of its own";
    VNX_ProcConfigureI2C(0x6C, 2);
    EXPECT_EQ(VNX_ProcReadFromI2C(0x1234, 1, bytes), 1);
    EXPECT_EQ(bytes[0], 0) << "not the other slave's";
    // An empty list is accepted and leaves nothing on the bus.
    EXPECT_TRUE(sim::SetI2CSlaves({}));
    EXPECT_EQ(VNX_ProcReadFromI2C(0x1234, 1, bytes), 0) << "no slave at all";
}

TEST_F(SimulatorTest, FailingWinsOverForcingAndForcingFollowsAResult) {
    // A function set both to fail and to a forced result fails.
    sim::Fail("VNX_Initialize");
    sim::ForceResult("VNX_Initialize", 1);
    EXPECT_EQ(VNX_Initialize(), 0);
    EXPECT_FALSE(sim::Initialized());
    sim::Reset();
    // A forced result replaces only the return value: 0x100 cut to 8 bits is 0, yet the call still
    // clears the protection.
    sim::ForceResult("VNX_SetWriteProtect", 0x100);
    VNX_Initialize();
    EXPECT_EQ(VNX_SetWriteProtect(0), 0) << "cut to 8 bits";
    EXPECT_FALSE(sim::DeviceState(0).writeProtected) << "the call ran";
    // Fail on an unknown name returns false.
    EXPECT_FALSE(sim::Fail("VNX_Nothing"));
}

TEST_F(SimulatorTest, FailAtBreaksTheKthCallOfAFunctionOnce) {
    sim::SetDevices(2);
    // Calls are counted per function from 1; a repeated k is accepted, and that call fails once.
    ASSERT_TRUE(sim::FailAt("VNX_ReadFlash", 3));
    ASSERT_TRUE(sim::FailAt("VNX_ReadFlash", 5));
    ASSERT_TRUE(sim::FailAt("VNX_ReadFlash", 5));
    ASSERT_TRUE(sim::FailAt("VNX_SetDeviceIdx", 1));
    ASSERT_TRUE(sim::ForceResult("VNX_ReadFlash", 7));
    EXPECT_FALSE(sim::FailAt("VNX_Nothing", 1));
    // k must be at least 1, and the name must be known.
    EXPECT_FALSE(sim::FailAt("VNX_ReadFlash", 0));
    VNX_Initialize();
    std::uint8_t byte = 0;
    std::vector<std::int32_t> results;
    for (int call = 1; call <= 6; ++call) {
        if (call == 2) {
            EXPECT_EQ(VNX_SetDeviceIdx(1), 0) << "its first call";
        }
        if (call == 4) {
            EXPECT_EQ(VNX_SetDeviceIdx(1), 1) << "counted per function, over all devices";
        }
        EXPECT_EQ(VNX_GetFlashSize(), static_cast<std::int32_t>(sim::kDefaultFlashBytes));
        // ReadFlash calls 3 and 5 fail with 0 despite the forced 7; the rest return 7.
        results.push_back(VNX_ReadFlash(0, 1, &byte));
    }
    EXPECT_EQ(results, (std::vector<std::int32_t>{7, 7, 0, 7, 0, 7})) << "a failing call keeps its 0";
    // Entry 7 is the third ReadFlash: Initialize (0), GetFlashSize and ReadFlash (1, 2),
    // SetDeviceIdx, GetFlashSize and ReadFlash (3 to 5), then GetFlashSize and ReadFlash (6, 7).
    EXPECT_EQ(sim::CallLog()[7], "VNX_ReadFlash(0x0, 0x1, []) = 0");
    sim::ClearFaults();
    // Six ReadFlash calls have been made, so the next one is the seventh and fails.
    sim::FailAt("VNX_ReadFlash", 7);
    EXPECT_EQ(VNX_ReadFlash(0, 1, &byte), 0) << "the count goes on after ClearFaults";
}

TEST_F(SimulatorTest, ACallTakesAtLeastTheLatency) {
    // Each call waits at least 2000 µs, so five calls take at least 10000 µs.
    sim::SetLatencyMicroseconds(2000);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) VNX_GetFlashSize();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(10000));
}

TEST_F(SimulatorTest, TheTraceStopsOnceWhenItCannotBeWritten) {
    // /dev/full can be opened, but every write to it fails for lack of space.
    ASSERT_TRUE(sim::SetTrace("/dev/full"));
    testing::internal::CaptureStderr();
    VNX_Initialize();
    VNX_GetFlashSize();
    const std::string errors = testing::internal::GetCapturedStderr();
    // One complaint for two calls: after the first failed write the trace is not written again.
    EXPECT_EQ(errors,
              "VnxCamLib simulator: VNXSIM_TRACE: cannot write /dev/full (No space left on device); tracing "
              "stops here\n");
    EXPECT_EQ(sim::CallLog().size(), 2u) << "the call log goes on";
}

// A library made from the environment, and what it said on standard error.
using Variables = sim_test::Settings;

// Its modules in a state folder of its own, unless the values name one.
struct Loaded {
    // Adds VNXSIM_STATE, naming this object's own folder, unless the values name one, then loads
    // the library while the settings object is in scope, with standard error captured around just
    // that load.
    explicit Loaded(Variables values) : state("state_" + std::to_string(++made)) {
        if (std::none_of(values.begin(), values.end(),
                         [](const auto& value) { return std::string(value.first) == "VNXSIM_STATE"; }))
            values.emplace_back("VNXSIM_STATE", state.folder.string());
        const sim_test::SimulatorSettings settings(values);
        testing::internal::CaptureStderr();
        library.LoadEnvironment();
        errors = testing::internal::GetCapturedStderr();
    }
    // Counts every Loaded made in the process, so each gets a distinct state folder name.
    static inline int made = 0;
    // Declared before library, so the folder exists before the library is built and is removed
    // only after the library is destroyed.
    Scratch state;
    sim::Library library;
    std::string errors;
};

using sim::Function;

// Returns one function's forced result, or -999 when none is set, a value no case forces.
std::int64_t Forced(const sim::Library& library, Function function) {
    return library.forced[static_cast<std::size_t>(function)].value_or(-999);
}

struct SettingCase {
    const char* variable;
    const char* value;
    const char* complaint;  // nullptr: accepted
    // Checked on the library after loading, whether the value was accepted or refused.
    std::function<bool(sim::Library&)> holds;
};

// True when the library holds every default: one device, a whole-EEPROM page, the default slaves,
// no latency, the default capacity, plain flash, and no forced results or k-th call faults.
bool Untouched(sim::Library& library) {
    return library.bench.devices == 1 && library.bench.At(0).eepromPage == sim::kEepromBytes &&
           library.bench.At(0).i2cSlaves == sim::kDefaultI2CSlaves && library.latency.count() == 0 &&
           library.bench.FlashBytes() == sim::kDefaultFlashBytes && !library.bench.At(0).nor &&
           std::none_of(library.forced.begin(), library.forced.end(), [](const auto& value) { return value; }) &&
           std::all_of(library.failAt.begin(), library.failAt.end(), [](const auto& calls) { return calls.empty(); });
}

// Each row sets one variable and names the complaint expected on standard error, or none, plus a
// predicate on the loaded library; a refused value leaves the defaults Untouched checks. Devices
// must be 1 to 16 and latency 0 to 1000000 µs, in plain decimal without spaces. Flash bytes must
// be a power of two from 8192 to 16777216, the EEPROM page one from 1 to 256, and the 0-or-1 flags
// and SYNC's call or exit take nothing else.
const SettingCase kSettingCases[] = {
    {"VNXSIM_RESULT", "VNX_EraseAll=1, VNX_ReadFlash=0x10 ,VNX_GetFlashSize=-2", nullptr,
     [](sim::Library& l) {
         // RESULT takes NAME=VALUE pairs split by commas, with spaces allowed around a pair but
         // not inside it. Values are decimal with an optional + or hexadecimal with 0x in either
         // case, so 0x10 is 16 and 0XfF is 255. A malformed pair, including a value too large to
         // hold, is reported and skipped while the other pairs are still taken, as
         // junk,VNX_EraseAll=3 shows.
         return Forced(l, Function::EraseAll) == 1 && Forced(l, Function::ReadFlash) == 16 &&
                Forced(l, Function::GetFlashSize) == -2;
     }},
    {"VNXSIM_RESULT", "VNX_EraseAll=+7,VNX_ReadFlash=0XfF", nullptr,
     [](sim::Library& l) { return Forced(l, Function::EraseAll) == 7 && Forced(l, Function::ReadFlash) == 255; }},
    {"VNXSIM_RESULT", "VNX_EraseAll=0x 5", "malformed pair 'VNX_EraseAll=0x 5'", Untouched},
    {"VNXSIM_RESULT", "VNX_EraseAll=0x0x5", "malformed pair 'VNX_EraseAll=0x0x5'", Untouched},
    {"VNXSIM_RESULT", "VNX_EraseAll=0x -5", "malformed pair 'VNX_EraseAll=0x -5'", Untouched},
    {"VNXSIM_RESULT", "VNX_EraseAll=-0x5", "malformed pair 'VNX_EraseAll=-0x5'", Untouched},
    {"VNXSIM_RESULT", "VNX_EraseAll= 5", "malformed pair 'VNX_EraseAll= 5'", Untouched},
    {"VNXSIM_RESULT", "VNX_EraseAll=5x", "malformed pair 'VNX_EraseAll=5x'", Untouched},
    {"VNXSIM_RESULT", "VNX_EraseAll=0x", "malformed pair 'VNX_EraseAll=0x'", Untouched},
    {"VNXSIM_RESULT", "VNX_EraseAll=99999999999999999999", "malformed pair", Untouched},
    {"VNXSIM_RESULT", "junk,VNX_EraseAll=3", "malformed pair 'junk'",
     [](sim::Library& l) { return Forced(l, Function::EraseAll) == 3; }},
    {"VNXSIM_FAIL", "VNX_EraseAll, VNX_Bogus", "unknown function 'VNX_Bogus'",
     [](sim::Library& l) { return l.failing[static_cast<std::size_t>(Function::EraseAll)]; }},
    {"VNXSIM_DEVICES", "3", nullptr, [](sim::Library& l) { return l.bench.devices == 3; }},
    {"VNXSIM_DEVICES", "16", nullptr, [](sim::Library& l) { return l.bench.devices == 16; }},
    {"VNXSIM_DEVICES", " 3", "not a device count from 1 to 16: ' 3'", Untouched},
    {"VNXSIM_DEVICES", "3 ", "not a device count from 1 to 16: '3 '", Untouched},
    {"VNXSIM_DEVICES", "0", "not a device count", Untouched},
    {"VNXSIM_DEVICES", "17", "not a device count", Untouched},
    {"VNXSIM_LATENCY_US", "125", nullptr, [](sim::Library& l) { return l.latency.count() == 125; }},
    {"VNXSIM_LATENCY_US", "-1", "not a time from 0 to 1000000 us: '-1'", Untouched},
    {"VNXSIM_LATENCY_US", "1.5", "not a time", Untouched},
    {"VNXSIM_FLASH_NOR", "1", nullptr, [](sim::Library& l) { return l.bench.At(0).nor; }},
    {"VNXSIM_FLASH_NOR", "yes", "not 0 or 1: 'yes'", Untouched},
    {"VNXSIM_TRACE_TIMES", "1", nullptr, [](sim::Library& l) { return l.traceTimes; }},
    {"VNXSIM_TRACE_TIMES", "on", "not 0 or 1: 'on'", [](sim::Library& l) { return !l.traceTimes; }},
    {"VNXSIM_FLASH_BYTES", "8192", nullptr, [](sim::Library& l) { return l.bench.FlashBytes() == 8192; }},
    {"VNXSIM_FLASH_BYTES", "0x1000000", nullptr,
     [](sim::Library& l) { return l.bench.At(0).View().flash.size() == sim::kLargestFlashBytes; }},
    {"VNXSIM_FLASH_BYTES", "4096", "not a power of two from 8192 to 16777216: '4096'", Untouched},
    {"VNXSIM_FLASH_BYTES", "12288", "not a power of two", Untouched},
    {"VNXSIM_FLASH_BYTES", "33554432", "not a power of two", Untouched},
    {"VNXSIM_FAIL_AT", "VNX_ReadFlash:37, VNX_ReadFlash:2,VNX_WriteFlash:0x10", nullptr,
     [](sim::Library& l) {
         // FAIL_AT keeps every NAME:K item in order, repeats of a name included, so ReadFlash gets
         // 37 then 2, and 0x10 gives 16; a K of 0, a missing K, a space after the colon or an
         // unknown name makes the item malformed.
         return l.failAt[static_cast<std::size_t>(Function::ReadFlash)] == std::vector<std::uint64_t>{37, 2} &&
                l.failAt[static_cast<std::size_t>(Function::WriteFlash)] == std::vector<std::uint64_t>{16};
     }},
    {"VNXSIM_FAIL_AT", "VNX_ReadFlash:0", "malformed item 'VNX_ReadFlash:0' (NAME:K, K from 1)", Untouched},
    {"VNXSIM_FAIL_AT", "VNX_ReadFlash", "malformed item 'VNX_ReadFlash'", Untouched},
    {"VNXSIM_FAIL_AT", "VNX_ReadFlash: 3", "malformed item", Untouched},
    {"VNXSIM_FAIL_AT", "VNX_Bogus:3", "malformed item 'VNX_Bogus:3'", Untouched},
    {"VNXSIM_EEPROM_PAGE", "16", nullptr, [](sim::Library& l) { return l.bench.At(0).eepromPage == 16; }},
    {"VNXSIM_EEPROM_PAGE", "0x100", nullptr, [](sim::Library& l) { return l.bench.At(0).eepromPage == 256; }},
    {"VNXSIM_EEPROM_PAGE", "1", nullptr, [](sim::Library& l) { return l.bench.At(0).eepromPage == 1; }},
    {"VNXSIM_EEPROM_PAGE", "0", "not a power of two from 1 to 256: '0'", Untouched},
    {"VNXSIM_EEPROM_PAGE", "12", "not a power of two from 1 to 256: '12'", Untouched},
    {"VNXSIM_EEPROM_PAGE", "512", "not a power of two from 1 to 256", Untouched},
    {"VNXSIM_EEPROM_PAGE", "16 ", "not a power of two from 1 to 256: '16 '", Untouched},
    {"VNXSIM_I2C_SLAVES", "20, 6C,0xA0", nullptr,
     [](sim::Library& l) {
         // Slave addresses are hexadecimal with or without 0x; one odd, too large, empty or
         // space-joined item refuses the whole list and the default slaves stay, unlike RESULT,
         // where the other pairs are kept.
         return l.bench.At(0).i2cSlaves == std::vector<std::uint16_t>{0x20, 0x6C, 0xA0};
     }},
    {"VNXSIM_I2C_SLAVES", "6C,6D", "'6D' is not an 8-bit bus address (hexadecimal, even, at most FE)", Untouched},
    {"VNXSIM_I2C_SLAVES", "100", "'100' is not an 8-bit bus address", Untouched},
    {"VNXSIM_I2C_SLAVES", "6C,,A0", "'' is not an 8-bit bus address", Untouched},
    {"VNXSIM_I2C_SLAVES", "6C A0", "'6C A0' is not an 8-bit bus address", Untouched},
    {"VNXSIM_SYNC", "call", nullptr, [](sim::Library& l) { return l.bench.Kept().syncEachCall; }},
    {"VNXSIM_SYNC", "exit", nullptr, [](sim::Library& l) { return !l.bench.Kept().syncEachCall; }},
    {"VNXSIM_SYNC", "always", "not 'call' or 'exit': 'always'", Untouched},
    {"VNXSIM_POWER_CYCLE", "1", nullptr, [](sim::Library& l) { return l.bench.Kept().powerCycle; }},
    {"VNXSIM_POWER_CYCLE", "yes", "not 0 or 1: 'yes'", Untouched},
};

TEST(SimulatorEnvironment, TakesEachSettingAndReportsBadOnesOnce) {
    for (const SettingCase& c : kSettingCases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        // Each row loads its own library, so nothing carries over between rows.
        Loaded loaded(Variables{{c.variable, c.value}});
        if (c.complaint == nullptr) {
            EXPECT_EQ(loaded.errors, "");
        } else {
            // The complaint must appear, and the variable's name must not appear again after it,
            // so a bad value is reported only once.
            const std::size_t at = loaded.errors.find(c.complaint);
            EXPECT_NE(at, std::string::npos) << loaded.errors;
            EXPECT_EQ(loaded.errors.find(c.variable, at + 1), std::string::npos) << "reported once: " << loaded.errors;
            // Every complaint ends with '; ignored'.
            EXPECT_NE(loaded.errors.find("; ignored\n"), std::string::npos) << loaded.errors;
        }
        // The predicate runs for accepted and refused rows alike.
        EXPECT_TRUE(c.holds(loaded.library));
    }
}

TEST(SimulatorEnvironment, TracesEveryCallAsALine) {
    const Scratch scratch;
    const std::string trace = scratch / "trace.txt";
    Loaded loaded(Variables{{"VNXSIM_TRACE", trace}});
    // A negative size is traced as its 32-bit unsigned hexadecimal, 0xFFFFFFFF; each record
    // becomes one line, in call order.
    loaded.library.Record(vnx::trace::SetFlashSize(-1, 0));
    loaded.library.Record(vnx::trace::Initialize(1));
    EXPECT_EQ(ReadAll(trace), "VNX_SetFlashSize(0xFFFFFFFF) = 0\nVNX_Initialize() = 1\n");
}

TEST(SimulatorEnvironment, AnExistingImageGivesTheCapacity) {
    const Scratch scratch;
    const std::string image = scratch / "flash.bin";
    struct Row {
        std::size_t fileBytes;
        const char* flashBytes;  // VNXSIM_FLASH_BYTES, or nullptr
        std::size_t capacity;
        const char* complaint;
    };
    // A file of a valid capacity sets the capacity; the 12345-byte file is refused and the default
    // used; and with VNXSIM_FLASH_BYTES set, an image of another size is refused while the
    // variable's capacity stands.
    const Row rows[] = {
        {8192, nullptr, 8192, nullptr},
        {1 << 20, nullptr, 1 << 20, nullptr},
        {12345, nullptr, sim::kDefaultFlashBytes,
         "holds 12345 bytes, not a flash capacity (a power of two from 8192 to 16777216)"},
        {8192, "16384", 16384, "holds 8192 bytes, not a 16384-byte image"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fileBytes);
        { std::ofstream(image, std::ios::binary | std::ios::trunc) << std::string(row.fileBytes, 'x'); }
        // The block above has closed the stream, so the file is complete before the library reads
        // it.
        Variables values{{"VNXSIM_FLASH", image}};
        if (row.flashBytes) values.emplace_back("VNXSIM_FLASH_BYTES", row.flashBytes);
        Loaded loaded(values);
        EXPECT_EQ(loaded.library.bench.FlashBytes(), row.capacity);
        if (row.complaint == nullptr) {
            EXPECT_EQ(loaded.errors, "");
            EXPECT_EQ(loaded.library.bench.At(0).View().flash[0], 'x') << "loaded";
        } else {
            std::string said = loaded.errors;  // standard error, then the notes meant for the trace
            for (const std::string& note : loaded.library.bench.notes) said += note + "\n";
            EXPECT_NE(said.find(row.complaint), std::string::npos) << said;
            EXPECT_EQ(loaded.library.bench.At(0).View().flash[0], 0xFF) << "a refused image is not loaded";
        }
    }
}

// A module kept in the state folder keeps the capacity it was made with:
// without VNXSIM_FLASH_BYTES it gives the capacity; a program that asks for
// another one has its flash calls fail, with a note, and the module's flash
// stays as it was.
TEST(SimulatorEnvironment, AKeptModuleKeepsItsCapacity) {
    const Scratch scratch("kept");
    const std::string state = scratch / "state";
    {
        // Built in its own block so this library is gone, its module kept in the state folder,
        // before the next one loads that folder.
        Loaded made(Variables{{"VNXSIM_STATE", state}, {"VNXSIM_FLASH_BYTES", "8192"}});
        sim::Bench& bench = made.library.bench;
        bench.Initialize();
        bench.SetWriteProtect(0);
        const std::uint8_t byte = 0x42;
        ASSERT_EQ(bench.WriteFlash(0x10, 1, &byte), 1);
    }
    Loaded kept(Variables{{"VNXSIM_STATE", state}});
    kept.library.bench.Initialize();
    // Without VNXSIM_FLASH_BYTES, the kept module's 8192 bytes become the capacity.
    EXPECT_EQ(kept.library.bench.GetFlashSize(), 8192);
    std::uint8_t read = 0;
    EXPECT_EQ(kept.library.bench.ReadFlash(0x10, 1, &read), 1);
    EXPECT_EQ(read, 0x42);
    Loaded other(Variables{{"VNXSIM_STATE", state}, {"VNXSIM_FLASH_BYTES", "16384"}});
    sim::Bench& bench = other.library.bench;
    bench.Initialize();
    // Asking for 16384 bytes against the kept 8192-byte module makes the flash calls fail, even
    // after write protection is lifted.
    EXPECT_EQ(bench.ReadFlash(0x10, 1, &read), 0);
    EXPECT_EQ(bench.EraseAll(), 0);
    bench.SetWriteProtect(0);
    EXPECT_EQ(bench.EraseAll(), 0);
    ASSERT_FALSE(bench.notes.empty());
    EXPECT_EQ(bench.notes.back(),
              "device 0's module keeps a 8192-byte flash, not one of 16384 bytes; delete device-0 in the state "
              "folder to start it anew");
    EXPECT_EQ(kept.library.bench.ReadFlash(0x10, 1, &read), 1) << "the module's flash is as it was";
    EXPECT_EQ(read, 0x42);
}

// Without VNXSIM_FLASH_BYTES each device's existing image gives its own
// capacity: device 1's image made with another capacity than device 0's
// still loads.
TEST(SimulatorEnvironment, EachDevicesImageGivesItsOwnCapacity) {
    const Scratch scratch;
    const std::string image = scratch / "flash.bin";
    { std::ofstream(image, std::ios::binary) << std::string(sim::kDefaultFlashBytes, 'x'); }
    { std::ofstream(image + ".1", std::ios::binary) << std::string(8192, 'y'); }
    // Device 0's image is the default size and device 1's FILE.1 holds 8192 bytes; device 2 has no
    // image.
    Loaded loaded(Variables{{"VNXSIM_FLASH", image}, {"VNXSIM_DEVICES", "3"}});
    EXPECT_EQ(loaded.errors, "");
    // front() is evaluated only when the check fails, that is, when notes is not empty.
    EXPECT_TRUE(loaded.library.bench.notes.empty()) << loaded.library.bench.notes.front();
    const sim::State& zero = loaded.library.bench.At(0).View();
    const sim::State& one = loaded.library.bench.At(1).View();
    const sim::State& two = loaded.library.bench.At(2).View();
    EXPECT_EQ(zero.flash.size(), sim::kDefaultFlashBytes);
    EXPECT_EQ(zero.flash[0], 'x');
    EXPECT_EQ(one.flash.size(), 8192u);
    EXPECT_EQ(one.flashSize, 8192);
    EXPECT_EQ(one.flash[0], 'y');
    EXPECT_EQ(two.flash.size(), sim::kDefaultFlashBytes) << "no image: device 0's capacity";
}

// Device 0's flash in FILE, device N's in FILE.N, each the whole capacity,
// kept across a restart and apart from each other.
TEST(SimulatorFlashImage, EachDeviceKeepsItsOwnImageAcrossARestart) {
    const Scratch scratch;
    const std::string image = scratch / "flash.bin";
    const std::uint8_t data[3] = {7, 8, 9};
    sim::Reset(sim::kSmallestFlashBytes);
    sim::SetDevices(3);
    sim::SetFlashImage(image);
    VNX_Initialize();
    VNX_SetDeviceIdx(2);
    VNX_SetWriteProtect(0);
    // Writing on device 2 stores its whole capacity in FILE.2; device 0's file is not made because
    // device 0 never changed.
    ASSERT_EQ(VNX_WriteFlash(0x100, 3, data), 3);
    EXPECT_EQ(fs::file_size(image + ".2"), sim::kSmallestFlashBytes);
    EXPECT_FALSE(fs::exists(image)) << "device 0 never changed";

    // A restart: the same settings load each existing image before Initialize.
    sim::Reset(sim::kSmallestFlashBytes);
    sim::SetDevices(3);
    sim::SetFlashImage(image);
    EXPECT_EQ(sim::DeviceState(2).flash[0x101], 8);
    EXPECT_EQ(sim::DeviceState(0).flash[0x101], 0xFF);
    EXPECT_EQ(sim::DeviceState(1).flash[0x101], 0xFF);
    VNX_Initialize();
    VNX_SetWriteProtect(0);
    // Erasing device 0 creates its file, filled with 0xFF.
    ASSERT_EQ(VNX_EraseAll(), 1);
    EXPECT_EQ(fs::file_size(image), sim::kSmallestFlashBytes);
    EXPECT_EQ(ReadAll(image), std::string(sim::kSmallestFlashBytes, '\xFF'));
    EXPECT_EQ(ReadAll(image + ".2").substr(0x100, 3), "\x07\x08\x09");
    // Clears the image setting before the scratch folder is removed at the end of the test.
    sim::Reset();
}

// Turns a brace list into the byte vector Store takes.
std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> values) { return values; }

// Two programs on one image: what one stores, the other sees at its next
// read, and its own next change keeps.
TEST(SimulatorFlashImage, AChangeByAnotherProgramIsSeen) {
    const Scratch scratch;
    const std::string image = scratch / "flash.bin";
    sim::FlashImage first(image, sim::kSmallestFlashBytes), second(image, sim::kSmallestFlashBytes);
    std::vector<std::uint8_t> firstFlash(sim::kSmallestFlashBytes, 0), secondFlash(sim::kSmallestFlashBytes, 0);
    // With no file yet, Refresh succeeds and leaves the flash erased.
    ASSERT_EQ(first.Refresh(firstFlash), std::nullopt);
    ASSERT_EQ(second.Refresh(secondFlash), std::nullopt);
    EXPECT_EQ(firstFlash[0], 0xFF) << "no image yet: erased";
    ASSERT_EQ(first.Store(firstFlash, 0x10, Bytes({1, 2}), false), std::nullopt);
    // second's NOR store applies to the file as first left it: 0x02 & 0x0F = 0x02 at 0x11, and
    // 0x10 now reads 1 in second's copy too.
    ASSERT_EQ(second.Store(secondFlash, 0x11, Bytes({0x0F}), true), std::nullopt) << "NOR, against the new image";
    EXPECT_EQ(secondFlash[0x10], 1);
    EXPECT_EQ(secondFlash[0x11], 0x02);
    for (int i = 0; i < 3; ++i) {  // change after change, each seen
        ASSERT_EQ(first.Refresh(firstFlash), std::nullopt);
        // first sees each store by second: 0x02, then 0x03, then 0x04; the last store puts 0x05.
        EXPECT_EQ(firstFlash[0x11], 0x02 + i);
        ASSERT_EQ(second.Store(secondFlash, 0x11, Bytes({static_cast<std::uint8_t>(0x03 + i)}), false), std::nullopt);
    }
    // 0x01 from first's store and 0x05 from second's last one.
    EXPECT_EQ(ReadAll(image).substr(0x10, 2), "\x01\x05");
}

// VNXSIM_FLASH naming a symbolic link: the image is its target, made or
// changed there, and the link stays.
TEST(SimulatorFlashImage, ALinkedImageIsChangedAtItsTarget) {
    const Scratch scratch;
    fs::create_directories(scratch.folder / "real");
    const std::string target = scratch / "real/flash.bin", link = scratch / "flash.bin";
    // A relative link target is resolved from the link's folder, giving real/flash.bin inside the
    // scratch folder.
    fs::create_symlink("real/flash.bin", link);
    for (int round = 0; round < 2; ++round) {  // the target missing, then there
        sim::FlashImage image(link, sim::kSmallestFlashBytes);
        std::vector<std::uint8_t> flash(sim::kSmallestFlashBytes);
        // Round 0 creates the missing target; round 1 rewrites it.
        ASSERT_EQ(image.Store(flash, 0, Bytes({static_cast<std::uint8_t>(round)}), false), std::nullopt);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadAll(target).substr(0, 1), std::string(1, static_cast<char>(round)));
        EXPECT_EQ(fs::file_size(target), sim::kSmallestFlashBytes);
        EXPECT_TRUE(fs::exists(target + ".lock")) << "the lock beside the target";
    }
}

// Device N's image is beside device 0's, also when VNXSIM_FLASH names a
// link: beside the file it leads to.
TEST(SimulatorFlashImage, DeviceNsImageIsBesideTheLinkedImage) {
    const Scratch scratch;
    fs::create_directories(scratch.folder / "real");
    fs::create_symlink("real/flash.bin", scratch / "flash.bin");
    sim::Reset(sim::kSmallestFlashBytes);
    sim::SetDevices(2);
    sim::SetFlashImage(scratch / "flash.bin");
    VNX_Initialize();
    VNX_SetDeviceIdx(1);
    VNX_SetWriteProtect(0);
    const std::uint8_t data = 0x42;
    ASSERT_EQ(VNX_WriteFlash(0, 1, &data), 1);
    EXPECT_EQ(ReadAll(scratch / "real/flash.bin.1").substr(0, 1), "\x42");
    EXPECT_FALSE(fs::exists(scratch / "flash.bin.1"));
    sim::Reset();
}

// A lock file a child process inherits shares its parent's lock, so the
// child does not count it as its own (the image then opens the lock file
// anew); the parent still does.
TEST(SimulatorFlashImage, AnInheritedLockFileIsNotTheChildsOwn) {
    const Scratch scratch;
    const std::string path = scratch / "flash.bin.lock";
    os::File lock;
    std::string error;
    // A zero timeout so taking the free lock does not wait.
    ASSERT_TRUE(lock.OpenLockFile(path, error)) << error;
    ASSERT_TRUE(lock.Lock(std::chrono::milliseconds(0), error)) << error;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child answers through its exit code, 1 if it took the inherited lock file as its own;
    // _exit skips the test framework's cleanup in the child.
    if (child == 0) _exit(lock.StillAt(path) ? 1 : 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child took the inherited lock file as its own";
    // The parent that opened the file still counts it as its own.
    EXPECT_TRUE(lock.StillAt(path));
    fs::remove(path);
    EXPECT_FALSE(lock.StillAt(path)) << "deleted";
}

// Only files named <image>.tmp-<pid>-<n> are left by a killed writer.
TEST(SimulatorFlashImage, OnlyStaleTemporariesAreRemoved) {
    const Scratch scratch;
    const std::string image = scratch / "flash.bin";
    // Names of the form <image>.tmp-<pid>-<n>, with numbers in both places.
    const std::vector<std::string> stale = {"flash.bin.tmp-123-0", "flash.bin.tmp-9-17"};
    // Each kept name breaks the pattern in one way: no n, a non-numeric pid, an extra suffix,
    // another image, or no tmp part.
    const std::vector<std::string> kept = {"flash.bin.tmp-123", "flash.bin.tmp-x-1", "flash.bin.tmp-1-2.keep",
                                           "other.bin.tmp-1-2", "flash.bin.new"};
    for (const auto& name : stale) std::ofstream(scratch / name) << "x";
    for (const auto& name : kept) std::ofstream(scratch / name) << "x";
    sim::FlashImage flashImage(image, sim::kSmallestFlashBytes);
    std::vector<std::uint8_t> flash(sim::kSmallestFlashBytes);
    // Stale temporaries are cleared as part of a store.
    ASSERT_EQ(flashImage.Store(flash, 0, Bytes({1}), false), std::nullopt);
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(scratch / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(scratch / name)) << name;
}

// Another program that holds an image's lock: a child process, from when it
// has taken the lock until Release.
class LockHolder {
public:
    explicit LockHolder(const std::string& lockPath) {
        // The pipe lets the child report when it holds the lock, so the constructor returns only
        // after that; if the pipe cannot be made, no child starts and Held is false.
        int ready[2];
        if (pipe(ready) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            os::File lock;
            std::string error;
            // Waits up to a second for the lock, reports 1 or 0, then sleeps until killed, holding
            // the lock all that time.
            const bool locked = lock.OpenLockFile(lockPath, error) && lock.Lock(std::chrono::seconds(1), error);
            (void)!write(ready[1], locked ? "1" : "0", 1);
            pause();
            _exit(0);
        }
        char locked = 0;
        // Blocks until the child reports; a failed fork or a reported 0 leaves m_held false.
        m_held = m_pid > 0 && read(ready[0], &locked, 1) == 1 && locked == '1';
        close(ready[0]);
        close(ready[1]);
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Held() const { return m_held; }
    // Kills and reaps the child, which frees its lock; m_pid = -1 makes later calls, the
    // destructor's included, do nothing.
    void Release() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_held = false;
};

// Another program that holds the lock for more than 5 s: the change fails.
TEST(SimulatorFlashImage, AChangeWaitsAtMostFiveSecondsForTheLock) {
    const Scratch scratch;
    const std::string image = scratch / "flash.bin";
    // Held by a child process, so the lock is taken by another process even though this test never
    // took it.
    LockHolder holder(image + ".lock");
    ASSERT_TRUE(holder.Held());
    sim::FlashImage flashImage(image, sim::kSmallestFlashBytes);
    std::vector<std::uint8_t> flash(sim::kSmallestFlashBytes, 0xFF);
    const auto start = std::chrono::steady_clock::now();
    // Store must give up with an error after at least 5 seconds.
    const auto error = flashImage.Store(flash, 0, Bytes({1}), false);
    const auto waited = std::chrono::steady_clock::now() - start;
    holder.Release();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("cannot lock " + image + ".lock: another program holds it"), std::string::npos) << *error;
    EXPECT_GE(waited, std::chrono::seconds(5));
    // A failed store changes neither the caller's buffer nor the disk.
    EXPECT_EQ(flash[0], 0xFF);
    EXPECT_FALSE(fs::exists(image));
    EXPECT_EQ(flashImage.Store(flash, 0, Bytes({1}), false), std::nullopt) << "free again";
}

}  // namespace

// A read while another program holds the lock for more than 5 s fails, and
// the trace says why, rather than answer from a flash the image may no
// longer hold. The same when the lock file was deleted since this program
// opened it, and the other program made it anew.
TEST(SimulatorFlashImage, AReadThatCannotLockTheImageFailsWithANote) {
    // Runs once with the lock file kept, then with it deleted so the holder makes a new one at the
    // same path.
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "the lock file deleted and made anew" : "the lock file kept");
        const Scratch scratch;
        const std::string image = scratch / "flash.bin", trace = scratch / "trace.txt";
        sim::Reset(sim::kSmallestFlashBytes);
        ASSERT_TRUE(sim::SetTrace(trace));
        sim::SetFlashImage(image);
        VNX_Initialize();
        VNX_SetWriteProtect(0);
        const std::uint8_t data = 0x11;
        // This write opens the lock file, which the deleted case then removes.
        ASSERT_EQ(VNX_WriteFlash(0, 1, &data), 1);
        if (deleted) fs::remove(image + ".lock");
        LockHolder holder(image + ".lock");
        ASSERT_TRUE(holder.Held());
        std::uint8_t byte = 0;
        // The read fails rather than answer from the copy held in memory.
        const std::int32_t result = VNX_ReadFlash(0, 1, &byte);
        holder.Release();
        EXPECT_EQ(result, 0);
        const std::string lines = ReadAll(trace);
        // The trace gets a note line starting with # just before the failed call's line.
        EXPECT_NE(lines.find("# cannot lock " + image +
                             ".lock: another program holds it; the flash is not read\n"
                             "VNX_ReadFlash(0x0, 0x1, []) = 0\n"),
                  std::string::npos)
            << lines;
        EXPECT_EQ(VNX_ReadFlash(0, 1, &byte), 1) << "free again";
        EXPECT_EQ(byte, 0x11);
        // Resets so the trace and image settings do not reach the next round or test.
        sim::Reset();
    }
}
