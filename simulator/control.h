// In-process control of the simulated bench of camera modules, for native
// tests: reset it, change each setting that the environment variables give
// (the library reads its environment once, at first use), make a library
// function fail or force its result, read the call log (one trace line per
// call) and the state of each device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/functions.h"

namespace sim {

constexpr std::size_t kDefaultFlashBytes = 64 * 1024;
constexpr std::size_t kSmallestFlashBytes = 8 * 1024;
constexpr std::size_t kLargestFlashBytes = 16 * 1024 * 1024;
// The most bytes one VNX_ReadFlash call reads (the caller's buffer).
constexpr std::int32_t kMostFlashReadBytes = vnx::kFlashCallBytes;
// The most devices VNXSIM_DEVICES gives.
constexpr int kMostDevices = 16;
constexpr std::size_t kEepromBytes = 256;
constexpr std::uint16_t kSensorSlave = 0x6C;
constexpr std::uint16_t kEepromSlave = 0xA0;
// The slaves that answer on the I2C bus unless told otherwise.
inline const std::vector<std::uint16_t> kDefaultI2CSlaves = {kSensorSlave, kEepromSlave};

// A power of two from 8 KiB to 16 MiB.
bool IsFlashCapacity(std::size_t bytes);
// A power of two from 1 to the EEPROM's size.
bool IsEepromPage(std::size_t bytes);
// An 8-bit bus address: even, at most 0xFE.
bool IsI2CSlave(std::uint32_t address);

// A fresh bench, as if no VNXSIM_* variable were set, but each module's
// state in this program's memory only: not initialized, one device (device
// 0, selected), each flash flashBytes large, erased and protected, no NOR
// semantics, no latency, no flash image file, no trace file, nothing
// failing or forced, every call count at zero, and an empty call log that
// records from now on. False, and nothing changed, when
// flashBytes is not a flash capacity.
bool Reset(std::size_t flashBytes = kDefaultFlashBytes);

// The named function ("VNX_ReadFlash") does nothing and fails. False for an
// unknown name.
bool Fail(const std::string& function);
// The named function runs, then returns value cut to its result's width.
bool ForceResult(const std::string& function, std::int64_t value);
// The call-th call (from 1) of the named function since Reset, counted over
// all devices, fails once as Fail would make it. False for an unknown name
// or call 0.
bool FailAt(const std::string& function, std::uint64_t call);
// No function fails or has a forced result any more (Fail, ForceResult,
// FailAt); the devices and the call counts are kept.
void ClearFaults();

// How many devices VNX_SetDeviceIdx can select (indexes 0 to count - 1).
// A device's state is made when it is first selected.
void SetDevices(int count);
// NOR flash: a write only clears bits (a byte becomes old AND new) until
// VNX_EraseAll. For the devices made from now on and those already made.
void SetNorFlash(bool nor);
// The EEPROM writes in pages of this many bytes: a write that runs past the
// end of its page wraps to the page's start, as real parts do. A page of the
// whole EEPROM (the default) wraps at its end only. False, and nothing
// changed, for a size that is not a page size (IsEepromPage).
bool SetEepromPage(std::size_t bytes);
// Only these slaves (8-bit bus addresses) answer; a transfer to any other
// fails, as a missing acknowledge does. The sensor answers at kSensorSlave
// and the EEPROM at kEepromSlave when they are listed; any other listed
// slave has 64 KiB of byte registers of its own, zero at start. False, and
// nothing changed, when one is not an 8-bit address (IsI2CSlave).
bool SetI2CSlaves(const std::vector<std::uint16_t>& slaves);
// Every call takes this long, waited for on the high-resolution clock.
void SetLatencyMicroseconds(std::uint32_t microseconds);
// Keeps device 0's flash in path and device N's in "path.N" (empty: in
// memory only). The devices already made load their images now.
void SetFlashImage(const std::string& path);
// Keeps each module's state in folder (VNXSIM_STATE; empty: in memory
// only), flushed to the disk after each change with syncEachCall
// (VNXSIM_SYNC=call), each module freshly powered with powerCycle
// (VNXSIM_POWER_CYCLE=1). The devices already made take their state from
// there now.
void SetStateFolder(const std::string& folder, bool syncEachCall = false, bool powerCycle = false);
// Every module's state to the disk, as VNX_UnInitialize and the end of
// the program do.
void FlushState();
// Appends one line per call to the file at path (empty: no trace). False
// when it cannot be opened.
bool SetTrace(const std::string& path);
// Whether each traced call is followed by its time note, as with
// VNXSIM_TRACE_TIMES=1.
void SetTraceTimes(bool on);

// The 8 bytes VNX_GetICType writes on the selected device, for trying a
// library without a zero.
void SetICTypeBytes(const std::array<char, 8>& bytes);
// The release number and ids the identification reads give on the selected
// device.
void SetIdentity(std::uint16_t bcdDevice, std::uint16_t vendorId, std::uint16_t productId);

const std::vector<std::string>& CallLog();
// Whether calls are logged (on after Reset).
void KeepCallLog(bool keep);
void ClearCallLog();

bool Initialized();
int SelectedDevice();

// One device's state.
struct State {
    std::int32_t flashSize = 0;
    bool writeProtected = true;
    std::vector<std::uint8_t> flash;  // the whole capacity
    std::array<std::uint8_t, kEepromBytes> eeprom{};
    std::optional<std::uint16_t> i2cSlave;
    std::uint16_t i2cAddressBytes = 1;
};
// The state of device index (below the device count), made as a first
// selection would make it if it was never selected.
const State& DeviceState(int index);
std::uint8_t AsicRegister(int device, std::uint16_t address);
std::uint8_t SensorRegister(int device, std::uint16_t address);

}  // namespace sim
