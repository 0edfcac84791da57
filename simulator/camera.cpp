/*
 * Simulates one camera module in memory. Flash and EEPROM start erased (0xFF), and the 64 KiB
 * controller and sensor register files start at zero apart from fixed identity bytes. Every method
 * except Initialize and UnInitialize returns 0 and changes nothing until Initialize has run. Flash
 * transfers are clipped to the current flash size, and a successful write or erase sets
 * flashChanged. ConfigureI2C picks the slave and the register-address width that later ReadFromI2C
 * and WriteToI2C calls use; only the sensor and EEPROM slaves answer, and transfers wrap within
 * the space addressed.
 */
#include "simulator/camera.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

// Identity registers at the bottom of the controller's register file.
constexpr std::uint8_t kAsicIdentity[] = {0x56, 0x58, 0x01, 0x00};  // "VX", revision 1.0
// The sensor's chip id, at 0x300A and 0x300B.
constexpr std::uint16_t kSensorIdAddress = 0x300A;
constexpr std::uint8_t kSensorId[] = {0x56, 0x40};

}  // namespace

// Flash size starts at the whole capacity, so reads and writes reach every byte until SetFlashSize
// shrinks it.
Camera::Camera() : asic(0x10000, 0), sensor(0x10000, 0) {
    state.flashSize = static_cast<std::int32_t>(kFlashBytes);
    state.flash.fill(0xFF);
    state.eeprom.fill(0xFF);
    std::copy(std::begin(kAsicIdentity), std::end(kAsicIdentity), asic.begin());
    // The id lands at sensor offsets 0x300A and 0x300B, which SensorWritable keeps read only.
    std::copy(std::begin(kSensorId), std::end(kSensorId), sensor.begin() + kSensorIdAddress);
}

std::int32_t Camera::Initialize() {
    state.initialized = true;
    return 1;
}

std::uint8_t Camera::UnInitialize() {
    state.initialized = false;
    return 1;
}

std::uint8_t Camera::SetDeviceIdx(std::uint16_t index) {
    // With the default of one device, only index 0 is accepted.
    if (!state.initialized || index >= devices) return 0;
    state.selectedDevice = index;
    return 1;
}

std::uint8_t Camera::GetICType(char* type) {
    if (!state.initialized) return 0;
    // All eight bytes are copied, trailing zeros included, so the caller's buffer must hold eight.
    std::memcpy(type, icType.data(), icType.size());
    return 1;
}

std::uint8_t Camera::GetBcdDevice(std::uint16_t* release) {
    if (!state.initialized) return 0;
    *release = bcdDevice;
    return 1;
}

std::uint8_t Camera::GetPIDVID(std::uint16_t* vendorId, std::uint16_t* productId) {
    if (!state.initialized) return 0;
    *vendorId = this->vendorId;
    *productId = this->productId;
    return 1;
}

std::int32_t Camera::GetFlashSize() { return state.initialized ? state.flashSize : 0; }

std::uint8_t Camera::SetFlashSize(std::int32_t size) {
    // Accepted sizes run from 1 to the capacity. The flash contents stay as they are; only the
    // range that later transfers may reach changes.
    if (!state.initialized || size <= 0 || size > static_cast<std::int32_t>(kFlashBytes)) return 0;
    state.flashSize = size;
    return 1;
}

std::uint8_t Camera::SetWriteProtect(std::uint8_t protect) {
    if (!state.initialized) return 0;
    state.writeProtected = protect != 0;
    return 1;
}

std::int32_t Camera::ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer) {
    const auto size = static_cast<std::uint32_t>(state.flashSize);
    if (!state.initialized || count <= 0 || address >= size) return 0;
    // The length is clipped at the end of the flash size. For example, with size 0x10000, address
    // 0xFFF0 and count 256, 16 bytes are copied and 16 is returned.
    const std::uint32_t length = std::min(static_cast<std::uint32_t>(count), size - address);
    std::memcpy(buffer, state.flash.data() + address, length);
    return static_cast<std::int32_t>(length);
}

std::int32_t Camera::WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data) {
    const auto size = static_cast<std::uint32_t>(state.flashSize);
    // A rejected write leaves flashChanged as it was.
    if (!state.initialized || state.writeProtected || count <= 0 || address >= size) return 0;
    const std::uint32_t length = std::min(static_cast<std::uint32_t>(count), size - address);
    std::memcpy(state.flash.data() + address, data, length);
    flashChanged = true;
    return static_cast<std::int32_t>(length);
}

std::uint8_t Camera::EraseAll() {
    if (!state.initialized || state.writeProtected) return 0;
    // The whole capacity is erased, whatever the flash size.
    state.flash.fill(0xFF);
    flashChanged = true;
    return 1;
}

std::uint8_t Camera::ReadASICRegister(std::uint32_t address, std::uint8_t* value) {
    if (!state.initialized || address > 0xFFFF) return 0;
    *value = asic[address];
    return 1;
}

std::uint8_t Camera::WriteASICRegister(std::uint32_t address, std::uint8_t value) {
    // The identity registers 0 to 3 refuse writes.
    if (!state.initialized || address > 0xFFFF || address < std::size(kAsicIdentity)) return 0;
    asic[address] = value;
    return 1;
}

bool Camera::SensorWritable(std::uint16_t address) const {
    return address < kSensorIdAddress || address >= kSensorIdAddress + std::size(kSensorId);
}

std::uint8_t Camera::ReadSensorRegister(std::uint32_t address, std::uint32_t* value, std::int32_t width) {
    // Only one-byte reads are simulated; any other width fails.
    if (!state.initialized || width != 1 || address > 0xFFFF) return 0;
    *value = sensor[address];
    return 1;
}

std::uint8_t Camera::WriteSensorRegister(std::uint32_t address, std::uint16_t value, std::int32_t width) {
    if (!state.initialized || width != 1 || address > 0xFFFF || !SensorWritable(static_cast<std::uint16_t>(address)))
        return 0;
    sensor[address] = static_cast<std::uint8_t>(value);
    return 1;
}

std::uint8_t Camera::ConfigureI2C(std::uint16_t slave, std::uint16_t param) {
    // Param 0 or 1 means one-byte register addresses and 2 means two-byte ones. The slave is
    // stored even when nothing answers there; I2CReady checks that at transfer time.
    if (!state.initialized || param > 2) return 0;
    state.i2cSlave = slave;
    state.i2cAddressBytes = param == 2 ? 2 : 1;
    return 1;
}

bool Camera::I2CReady() const {
    return state.initialized && state.i2cSlave && (*state.i2cSlave == kSensorSlave || *state.i2cSlave == kEepromSlave);
}

std::uint32_t Camera::I2CRegister(std::uint32_t reg) const {
    // With one-byte addresses, reg 0x1234 becomes 0x34.
    return state.i2cAddressBytes == 2 ? reg & 0xFFFF : reg & 0xFF;
}

std::uint8_t Camera::ReadFromI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer) {
    if (!I2CReady() || count <= 0) return 0;
    const std::uint32_t start = I2CRegister(reg);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t at = start + static_cast<std::uint32_t>(i);
        // EEPROM reads wrap at 256 bytes, so start 0xFE with count 4 reads 0xFE, 0xFF, 0x00 and
        // 0x01. Sensor reads wrap at 64 KiB.
        buffer[i] = *state.i2cSlave == kEepromSlave ? state.eeprom[at % kEepromBytes] : sensor[at & 0xFFFF];
    }
    return 1;
}

std::uint8_t Camera::WriteToI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data) {
    if (!I2CReady() || count <= 0) return 0;
    const std::uint32_t start = I2CRegister(reg);
    if (*state.i2cSlave == kSensorSlave) {
        // Every target byte is checked before any is written, so a sensor write touching an id
        // register fails whole with nothing changed.
        for (std::int32_t i = 0; i < count; ++i)
            if (!SensorWritable(static_cast<std::uint16_t>(start + static_cast<std::uint32_t>(i)))) return 0;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t at = start + static_cast<std::uint32_t>(i);
        if (*state.i2cSlave == kEepromSlave) {
            state.eeprom[at % kEepromBytes] = data[i];
        } else {
            sensor[at & 0xFFFF] = data[i];
        }
    }
    return 1;
}

}  // namespace sim
