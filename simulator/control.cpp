#include "simulator/control.h"

#include "simulator/library.h"

namespace sim {

void Reset() {
    Library& library = TheLibrary();
    library.camera = Camera();
    ClearFaults();
    library.log.clear();
    library.keepLog = true;
}

bool Fail(const std::string& function) {
    const auto found = FindFunction(function);
    if (found) TheLibrary().failing[static_cast<std::size_t>(*found)] = true;
    return found.has_value();
}

bool ForceResult(const std::string& function, std::int64_t value) {
    const auto found = FindFunction(function);
    if (found) TheLibrary().forced[static_cast<std::size_t>(*found)] = value;
    return found.has_value();
}

void ClearFaults() {
    TheLibrary().failing.fill(false);
    TheLibrary().forced.fill(std::nullopt);
}

void SetDevices(int count) { TheLibrary().camera.devices = count; }

void SetICTypeBytes(const std::array<char, 8>& bytes) { TheLibrary().camera.icType = bytes; }

void SetIdentity(std::uint16_t bcdDevice, std::uint16_t vendorId, std::uint16_t productId) {
    Camera& camera = TheLibrary().camera;
    camera.bcdDevice = bcdDevice;
    camera.vendorId = vendorId;
    camera.productId = productId;
}

const std::vector<std::string>& CallLog() { return TheLibrary().log; }

void KeepCallLog(bool keep) { TheLibrary().keepLog = keep; }

void ClearCallLog() { TheLibrary().log.clear(); }

const State& DeviceState() { return TheLibrary().camera.state; }

std::uint8_t AsicRegister(std::uint16_t address) { return TheLibrary().camera.asic[address]; }

std::uint8_t SensorRegister(std::uint16_t address) { return TheLibrary().camera.sensor[address]; }

}  // namespace sim
