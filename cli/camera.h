// Every call vnxcam makes to the camera controller library, with the
// library's rule of success applied: the one place that names VNX_ functions.
#pragma once

#include <cstdint>
#include <string>

namespace vnxcam::camera {

// The library's read buffer: VNX_ReadFlash reads at most this many bytes.
constexpr std::int32_t kFlashReadBuffer = 512;

// The names of the register, I2C and flash byte calls, for a plan shown
// before a run.
inline constexpr const char* kReadAsicName = "VNX_ReadASICRegister";
inline constexpr const char* kWriteAsicName = "VNX_WriteASICRegister";
inline constexpr const char* kReadSensorName = "VNX_ReadSensorRegister";
inline constexpr const char* kWriteSensorName = "VNX_WriteSensorRegister";
inline constexpr const char* kConfigureI2CName = "VNX_ProcConfigureI2C";
inline constexpr const char* kReadI2CName = "VNX_ProcReadFromI2C";
inline constexpr const char* kWriteI2CName = "VNX_ProcWriteToI2C";
inline constexpr const char* kReadFlashName = "VNX_ReadFlash";
inline constexpr const char* kWriteFlashName = "VNX_WriteFlash";

bool Initialize();
bool UnInitialize();
bool SelectDevice(std::uint16_t index);

bool IcType(std::string& type);
bool Release(std::uint16_t& release);
bool Ids(std::uint16_t& vendorId, std::uint16_t& productId);
std::int32_t FlashSize();

bool SetFlashSize(std::int32_t size);
bool SetWriteProtect(bool on);
bool ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer);
bool WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data);
bool EraseFlash();

bool ReadAsic(std::uint32_t address, std::uint8_t& value);
bool WriteAsic(std::uint32_t address, std::uint8_t value);
bool ReadSensor(std::uint32_t address, std::uint8_t& value);
bool WriteSensor(std::uint32_t address, std::uint8_t value);

bool ConfigureI2C(std::uint16_t slave, std::uint16_t param);
bool ReadI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer);
bool WriteI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data);

}  // namespace vnxcam::camera
