// The simulated camera module's own behaviour: its device rules, its trace
// and its environment variables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "device/VnxCamLib.h"
#include "simulator/control.h"
#include "simulator/flash_image.h"
#include "simulator/library.h"

namespace {

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override { sim::Reset(); }
};

TEST_F(SimulatorTest, NothingButInitializationWorksBeforeInitialize) {
    std::uint8_t byte = 0;
    EXPECT_EQ(VNX_ReadASICRegister(0, &byte), 0);
    EXPECT_EQ(VNX_SetWriteProtect(0), 0);
    EXPECT_EQ(VNX_Initialize(), 1);
    EXPECT_EQ(VNX_ReadASICRegister(0, &byte), 1);
    EXPECT_EQ(VNX_UnInitialize(), 1);
    EXPECT_EQ(VNX_ReadASICRegister(0, &byte), 0);
    EXPECT_EQ(sim::CallLog(), (std::vector<std::string>{
                                  "VNX_ReadASICRegister(0x0, []) = 0", "VNX_SetWriteProtect(0x0) = 0", "VNX_Initialize() = 1",
                                  "VNX_ReadASICRegister(0x0, [56]) = 1", "VNX_UnInitialize() = 1",
                                  "VNX_ReadASICRegister(0x0, []) = 0"}));
}

TEST_F(SimulatorTest, FlashFollowsSizeAndProtection) {
    VNX_Initialize();
    const std::uint8_t data[4] = {1, 2, 3, 4};
    std::uint8_t read[4] = {};
    EXPECT_EQ(VNX_WriteFlash(0, 4, data), 0) << "protected at start";
    EXPECT_EQ(VNX_EraseAll(), 0);
    VNX_SetWriteProtect(0);
    EXPECT_EQ(VNX_SetFlashSize(0), 0);
    EXPECT_EQ(VNX_SetFlashSize(8193), 0);
    EXPECT_EQ(VNX_SetFlashSize(100), 1);
    EXPECT_EQ(VNX_GetFlashSize(), 100);
    EXPECT_EQ(VNX_WriteFlash(98, 4, data), 2) << "cut at the held size";
    EXPECT_EQ(VNX_ReadFlash(98, 4, read), 2);
    EXPECT_EQ(read[0], 1);
    EXPECT_EQ(VNX_ReadFlash(100, 1, read), 0);
    EXPECT_EQ(VNX_EraseAll(), 1);
    EXPECT_EQ(sim::DeviceState().flash[98], 0xFF);
}

TEST_F(SimulatorTest, RegistersRejectReadOnlyAndOutOfRangeAddresses) {
    VNX_Initialize();
    std::uint32_t value = 0;
    EXPECT_EQ(VNX_WriteASICRegister(0x0, 1), 0);
    EXPECT_EQ(VNX_WriteASICRegister(0x10000, 1), 0);
    EXPECT_EQ(VNX_WriteASICRegister(0xFFFF, 7), 1);
    EXPECT_EQ(VNX_WriteSensorRegister(0x300A, 1, 1), 0);
    EXPECT_EQ(VNX_WriteSensorRegister(0x3000, 1, 2), 0) << "width must be 1";
    EXPECT_EQ(VNX_ReadSensorRegister(0x300A, &value, 1), 1);
    EXPECT_EQ(value, 0x56u);
}

TEST_F(SimulatorTest, I2CReachesTheSensorAndTheEepromOnly) {
    VNX_Initialize();
    std::uint8_t bytes[4] = {0xA, 0xB, 0xC, 0xD};
    EXPECT_EQ(VNX_ProcReadFromI2C(0, 4, bytes), 0) << "not configured";
    EXPECT_EQ(VNX_ProcConfigureI2C(0xA0, 3), 0);
    EXPECT_EQ(VNX_ProcConfigureI2C(0x42, 1), 1);
    EXPECT_EQ(VNX_ProcReadFromI2C(0, 4, bytes), 0) << "no device answers";
    EXPECT_EQ(VNX_ProcConfigureI2C(0xA0, 1), 1);
    EXPECT_EQ(VNX_ProcWriteToI2C(0x1FE, 4, bytes), 1) << "the register address is one byte";
    EXPECT_EQ(sim::DeviceState().eeprom[0xFE], 0xA);
    EXPECT_EQ(sim::DeviceState().eeprom[0x01], 0xD) << "wraps at the end";
    EXPECT_EQ(VNX_ProcConfigureI2C(0x6C, 2), 1);
    EXPECT_EQ(VNX_ProcReadFromI2C(0x300A, 2, bytes), 1);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(VNX_ProcWriteToI2C(0x3009, 2, bytes), 0) << "chip id is read-only";
}

TEST_F(SimulatorTest, FailingWinsOverForcingAndForcingFollowsAResult) {
    sim::Fail("VNX_Initialize");
    sim::ForceResult("VNX_Initialize", 1);
    EXPECT_EQ(VNX_Initialize(), 0);
    EXPECT_FALSE(sim::DeviceState().initialized);
    sim::Reset();
    sim::ForceResult("VNX_SetWriteProtect", 0x100);
    VNX_Initialize();
    EXPECT_EQ(VNX_SetWriteProtect(0), 0) << "cut to 8 bits";
    EXPECT_FALSE(sim::DeviceState().writeProtected) << "the call ran";
    EXPECT_FALSE(sim::Fail("VNX_Nothing"));
}

struct ScopedEnvironment {
    explicit ScopedEnvironment(std::vector<std::pair<const char*, std::string>> values) : names() {
        for (const auto& [name, value] : values) {
            setenv(name, value.c_str(), 1);
            names.push_back(name);
        }
    }
    ~ScopedEnvironment() {
        for (const char* name : names) unsetenv(name);
    }
    std::vector<const char*> names;
};

TEST(SimulatorEnvironment, ReadsItsVariablesAndReportsBadOnesOnce) {
    const auto trace = std::filesystem::temp_directory_path() / "vnxsim_trace_test.txt";
    std::filesystem::remove(trace);
    ScopedEnvironment environment({{"VNXSIM_FAIL", "VNX_EraseAll, VNX_Bogus"},
                                   {"VNXSIM_RESULT", "VNX_EraseAll=1,VNX_ReadFlash=0x10,VNX_GetFlashSize=-2,junk,VNX_WriteFlash=x"},
                                   {"VNXSIM_DEVICES", "3"},
                                   {"VNXSIM_TRACE", trace.string()}});
    testing::internal::CaptureStderr();
    sim::Library library;
    library.LoadEnvironment();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("unknown function 'VNX_Bogus'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("malformed pair 'junk'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("malformed pair 'VNX_WriteFlash=x'"), std::string::npos) << errors;
    EXPECT_TRUE(library.Failing(sim::Function::EraseAll));
    EXPECT_EQ(library.Finish(sim::Function::EraseAll, std::uint8_t{0}), 0) << "failing wins";
    EXPECT_EQ(library.Finish(sim::Function::ReadFlash, std::int32_t{1}), 16);
    EXPECT_EQ(library.Finish(sim::Function::GetFlashSize, std::int32_t{1}), -2);
    EXPECT_EQ(library.camera.devices, 3);

    library.Record(sim::Function::SetFlashSize, {"0xFFFFFFFF"}, 0);
    library.Record(sim::Function::Initialize, {}, 1);
    std::FILE* file = std::fopen(trace.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char text[128] = {};
    std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_STREQ(text, "VNX_SetFlashSize(0xFFFFFFFF) = 0\nVNX_Initialize() = 1\n");
}

TEST(SimulatorFlashImage, LoadsOnlyWholeImagesAndReplacesThemWhole) {
    const auto path = (std::filesystem::temp_directory_path() / "vnxsim_flash_test.bin").string();
    std::filesystem::remove(path);
    sim::FlashBytes flash{};
    EXPECT_EQ(sim::ReadFlashImage(path, flash), sim::ImageRead::Missing);
    flash.fill(0x5A);
    ASSERT_TRUE(sim::SaveFlashImage(path, flash));
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    sim::FlashBytes loaded{};
    EXPECT_EQ(sim::ReadFlashImage(path, loaded), sim::ImageRead::Loaded);
    EXPECT_EQ(loaded, flash);
    std::filesystem::resize_file(path, 100);
    loaded.fill(1);
    EXPECT_EQ(sim::ReadFlashImage(path, loaded), sim::ImageRead::WrongSize);
    EXPECT_EQ(loaded[0], 1) << "a wrong image changes nothing";
    std::filesystem::remove(path);
}

}  // namespace
