/*
 * Carries out the control functions on the process's single library object and its bench, checking
 * each argument before anything changes. Fault settings live in three tables indexed by the
 * function number that FindFunction gives: failing flags, forced results and lists of call numbers
 * to fail.
 */
#include "simulator/control.h"

#include <algorithm>
#include <stdexcept>

#include "simulator/library.h"

namespace sim {
namespace {

Bench& TheBench() { return TheLibrary().bench; }

}  // namespace

bool Reset(std::size_t flashBytes) {
    // The capacity is checked first, so a bad one leaves the library as it was.
    if (!IsFlashCapacity(flashBytes)) return false;
    ResetLibrary(flashBytes);
    // Logging is switched on after the reset, so calls are logged from here on.
    TheLibrary().keepLog = true;
    return true;
}

bool Fail(const std::string& function) {
    const auto found = FindFunction(function);
    // Setting the flag again has no further effect; it stays until ClearFaults.
    if (found) TheLibrary().failing[static_cast<std::size_t>(*found)] = true;
    return found.has_value();
}

bool ForceResult(const std::string& function, std::int64_t value) {
    const auto found = FindFunction(function);
    // A later forced value replaces an earlier one for the same function.
    if (found) TheLibrary().forced[static_cast<std::size_t>(*found)] = value;
    return found.has_value();
}

bool FailAt(const std::string& function, std::uint64_t call) {
    const auto found = FindFunction(function);
    // Call numbers count from 1, so 0 is refused.
    if (!found || call == 0) return false;
    // Call numbers accumulate in the function's list, one entry per FailAt.
    TheLibrary().failAt[static_cast<std::size_t>(*found)].push_back(call);
    return true;
}

void ClearFaults() {
    Library& library = TheLibrary();
    library.failing.fill(false);
    library.forced.fill(std::nullopt);
    // Only the three fault tables are cleared.
    library.failAt.fill({});
}

void SetDevices(int count) { TheBench().devices = count; }

void SetNorFlash(bool nor) { TheBench().SetNor(nor); }

bool SetEepromPage(std::size_t bytes) {
    if (!IsEepromPage(bytes)) return false;
    TheBench().SetEepromPage(bytes);
    return true;
}

bool SetI2CSlaves(const std::vector<std::uint16_t>& slaves) {
    // Every slave is checked before the bench changes; an empty list passes the check.
    if (!std::all_of(slaves.begin(), slaves.end(), IsI2CSlave)) return false;
    TheBench().SetI2CSlaves(slaves);
    return true;
}

void SetLatencyMicroseconds(std::uint32_t microseconds) {
    TheLibrary().latency = std::chrono::microseconds(microseconds);
}

void SetFlashImage(const std::string& path) { TheBench().SetFlashImage(path); }

void SetStateFolder(const std::string& folder, bool syncEachCall, bool powerCycle) {
    TheBench().SetKeeping(Keeping{folder, syncEachCall, powerCycle});
}

void FlushState() { TheBench().Flush(); }

bool SetTrace(const std::string& path) {
    vnx::TraceFile& trace = TheLibrary().trace;
    // An empty path closes any open trace and always succeeds.
    if (path.empty()) {
        trace.Close();
        return true;
    }
    return trace.Open(path);
}

void SetTraceTimes(bool on) { TheLibrary().traceTimes = on; }

// Only the selected device is changed.
void SetICTypeBytes(const std::array<char, 8>& bytes) { TheBench().Selected().icType = bytes; }

void SetIdentity(std::uint16_t bcdDevice, std::uint16_t vendorId, std::uint16_t productId) {
    Device& device = TheBench().Selected();
    device.bcdDevice = bcdDevice;
    device.vendorId = vendorId;
    device.productId = productId;
}

const std::vector<std::string>& CallLog() { return TheLibrary().log; }

void KeepCallLog(bool keep) { TheLibrary().keepLog = keep; }

void ClearCallLog() { TheLibrary().log.clear(); }

bool Initialized() { return TheBench().initialized; }

int SelectedDevice() { return TheBench().selected; }

static Device& DeviceAt(int index) {
    // An index outside 0 to the device count minus one throws std::out_of_range instead of
    // returning a value.
    if (index < 0 || index >= TheBench().devices)
        throw std::out_of_range("no simulated device " + std::to_string(index));
    return TheBench().At(index);
}

const State& DeviceState(int index) { return DeviceAt(index).View(); }

std::uint8_t AsicRegister(int device, std::uint16_t address) { return DeviceAt(device).AsicRegister(address); }

std::uint8_t SensorRegister(int device, std::uint16_t address) { return DeviceAt(device).SensorRegister(address); }

}  // namespace sim
