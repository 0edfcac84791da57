// In-process control of the simulated camera module, for native tests: reset
// it, make a library function fail or force its result, read the call log
// (one trace line per call) and the device state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

constexpr std::size_t kFlashBytes = 8192;
constexpr std::size_t kEepromBytes = 256;
constexpr std::uint16_t kSensorSlave = 0x6C;
constexpr std::uint16_t kEepromSlave = 0xA0;

// A fresh device: not initialized, one device, flash erased and protected,
// nothing failing or forced, an empty call log that records from now on.
void Reset();

// The named function ("VNX_ReadFlash") does nothing and fails. False for an
// unknown name.
bool Fail(const std::string& function);
// The named function runs, then returns value cut to its result's width.
bool ForceResult(const std::string& function, std::int64_t value);
// No function fails or has a forced result any more; the device is kept.
void ClearFaults();
void SetDevices(int count);
// The 8 bytes VNX_GetICType writes, for trying a library without a zero.
void SetICTypeBytes(const std::array<char, 8>& bytes);
// The release number and ids the identification reads give.
void SetIdentity(std::uint16_t bcdDevice, std::uint16_t vendorId, std::uint16_t productId);

const std::vector<std::string>& CallLog();
// Whether calls are logged (on after Reset).
void KeepCallLog(bool keep);
void ClearCallLog();

struct State {
    bool initialized = false;
    int selectedDevice = 0;
    std::int32_t flashSize = 0;
    bool writeProtected = true;
    std::array<std::uint8_t, kFlashBytes> flash{};
    std::array<std::uint8_t, kEepromBytes> eeprom{};
    std::optional<std::uint16_t> i2cSlave;
    std::uint16_t i2cAddressBytes = 1;
};
const State& DeviceState();
std::uint8_t AsicRegister(std::uint16_t address);
std::uint8_t SensorRegister(std::uint16_t address);

}  // namespace sim
