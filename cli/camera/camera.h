// Every call vnxcam makes to the camera controller library, with the
// library's rule of success applied: the one place that calls its functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/binding.h"
#include "device/functions.h"

namespace vnxcam::camera {

// The library's read buffer: VNX_ReadFlash reads at most this many bytes.
constexpr std::int32_t kFlashReadBuffer = vnx::kFlashCallBytes;

// The names of the register, I2C and flash byte calls, for a plan shown
// before a run.
using vnx::Function;
inline constexpr const char* kReadAsicName = vnx::FunctionName(Function::ReadASICRegister);
inline constexpr const char* kWriteAsicName = vnx::FunctionName(Function::WriteASICRegister);
inline constexpr const char* kReadSensorName = vnx::FunctionName(Function::ReadSensorRegister);
inline constexpr const char* kWriteSensorName = vnx::FunctionName(Function::WriteSensorRegister);
inline constexpr const char* kConfigureI2CName = vnx::FunctionName(Function::ProcConfigureI2C);
inline constexpr const char* kReadI2CName = vnx::FunctionName(Function::ProcReadFromI2C);
inline constexpr const char* kWriteI2CName = vnx::FunctionName(Function::ProcWriteToI2C);
inline constexpr const char* kReadFlashName = vnx::FunctionName(Function::ReadFlash);
inline constexpr const char* kWriteFlashName = vnx::FunctionName(Function::WriteFlash);

// The results outside the library's plain values since the last call of
// this ("VNX_Initialize returned 2", "VNX_ReadFlash returned 1 for 512
// bytes"), for the report of the command that got them.
std::vector<std::string> TakeOddResults();
// They as one text, separated by "; ".
std::string Joined(const std::vector<std::string>& results);

// The library's functions to call from now on (natively the simulator's
// are in place from the start), and its file's name for messages.
void Use(const vnx::Entries& entries, const std::string& libraryName);

// Every call is guarded: a crash inside it, or a write past the buffer or
// out value it was given, breaks the library. The call that breaks it
// throws Interrupted; later calls that break it again only fail. What broke
// it ("VnxCamLib.dll crashed in VNX_ReadASICRegister(0x21): access
// violation (c0000005)", "VNX_GetICType wrote past its 8-byte buffer").
std::optional<std::string> Broken();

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
