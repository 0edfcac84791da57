#include "simulator/device.h"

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

Device::Device(int index, std::size_t flashBytes, bool nor, const std::string& imagePath,
               std::vector<std::string>& notes)
    : nor(nor), asic(0x10000, 0), sensor(0x10000, 0), bcdDevice(static_cast<std::uint16_t>(0x0100 + index)) {
    state.flashSize = static_cast<std::int32_t>(flashBytes);
    state.flash.assign(flashBytes, 0xFF);
    state.eeprom.fill(0xFF);
    std::copy(std::begin(kAsicIdentity), std::end(kAsicIdentity), asic.begin());
    std::copy(std::begin(kSensorId), std::end(kSensorId), sensor.begin() + kSensorIdAddress);
    AttachImage(imagePath, notes);
}

void Device::AttachImage(const std::string& path, std::vector<std::string>& notes) {
    m_image.reset();
    if (path.empty()) return;
    m_image = std::make_unique<FlashImage>(path, state.flash.size());
    if (auto error = m_image->Refresh(state.flash)) notes.push_back(*error);
}

std::uint8_t Device::GetICType(char* type) {
    std::memcpy(type, icType.data(), icType.size());
    return 1;
}

std::uint8_t Device::GetBcdDevice(std::uint16_t* release) {
    *release = bcdDevice;
    return 1;
}

std::uint8_t Device::GetPIDVID(std::uint16_t* vendorId, std::uint16_t* productId) {
    *vendorId = this->vendorId;
    *productId = this->productId;
    return 1;
}

std::int32_t Device::GetFlashSize() { return state.flashSize; }

std::uint8_t Device::SetFlashSize(std::int32_t size) {
    if (size <= 0 || static_cast<std::size_t>(size) > state.flash.size()) return 0;
    state.flashSize = size;
    return 1;
}

std::uint8_t Device::SetWriteProtect(std::uint8_t protect) {
    state.writeProtected = protect != 0;
    return 1;
}

std::int32_t Device::ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer,
                               std::vector<std::string>& notes) {
    const auto size = static_cast<std::uint32_t>(state.flashSize);
    if (count <= 0 || count > kMostFlashReadBytes || address >= size) return 0;
    // Another program may have written the image since; an image that cannot
    // be read fails the read rather than answer from an older flash.
    if (m_image) {
        if (auto error = m_image->Refresh(state.flash)) {
            notes.push_back(*error + "; the flash is not read");
            return 0;
        }
    }
    const std::uint32_t length = std::min(static_cast<std::uint32_t>(count), size - address);
    std::memcpy(buffer, state.flash.data() + address, length);
    return static_cast<std::int32_t>(length);
}

std::int32_t Device::WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data,
                                std::vector<std::string>& notes) {
    const auto size = static_cast<std::uint32_t>(state.flashSize);
    if (state.writeProtected || count <= 0 || address >= size) return 0;
    const std::uint32_t length = std::min(static_cast<std::uint32_t>(count), size - address);
    return ChangeFlash(address, std::vector<std::uint8_t>(data, data + length), nor, notes)
               ? static_cast<std::int32_t>(length)
               : 0;
}

std::uint8_t Device::EraseAll(std::vector<std::string>& notes) {
    if (state.writeProtected) return 0;
    return ChangeFlash(0, std::vector<std::uint8_t>(state.flash.size(), 0xFF), false, notes) ? 1 : 0;
}

bool Device::ChangeFlash(std::uint32_t address, std::vector<std::uint8_t> bytes, bool clearOnly,
                         std::vector<std::string>& notes) {
    if (!m_image) {
        StoreBytes(state.flash, address, bytes, clearOnly);
        return true;
    }
    auto error = m_image->Store(state.flash, address, bytes, clearOnly);
    if (error) notes.push_back(*error + "; the flash is unchanged");
    return !error;
}

std::uint8_t Device::ReadASICRegister(std::uint32_t address, std::uint8_t* value) {
    if (address > 0xFFFF) return 0;
    *value = asic[address];
    return 1;
}

std::uint8_t Device::WriteASICRegister(std::uint32_t address, std::uint8_t value) {
    if (address > 0xFFFF || address < std::size(kAsicIdentity)) return 0;
    asic[address] = value;
    return 1;
}

bool Device::SensorWritable(std::uint16_t address) const {
    return address < kSensorIdAddress || address >= kSensorIdAddress + std::size(kSensorId);
}

std::uint8_t Device::ReadSensorRegister(std::uint32_t address, std::uint32_t* value, std::int32_t width) {
    if (width != 1 || address > 0xFFFF) return 0;
    *value = sensor[address];
    return 1;
}

std::uint8_t Device::WriteSensorRegister(std::uint32_t address, std::uint16_t value, std::int32_t width) {
    if (width != 1 || address > 0xFFFF || !SensorWritable(static_cast<std::uint16_t>(address))) return 0;
    sensor[address] = static_cast<std::uint8_t>(value);
    return 1;
}

std::uint8_t Device::ConfigureI2C(std::uint16_t slave, std::uint16_t param) {
    if (param > 2) return 0;
    state.i2cSlave = slave;
    state.i2cAddressBytes = param == 2 ? 2 : 1;
    return 1;
}

bool Device::I2CReady() const {
    return state.i2cSlave && std::find(i2cSlaves.begin(), i2cSlaves.end(), *state.i2cSlave) != i2cSlaves.end();
}

std::uint32_t Device::I2CRegister(std::uint32_t reg) const {
    return state.i2cAddressBytes == 2 ? reg & 0xFFFF : reg & 0xFF;
}

std::uint8_t& Device::I2CByte(std::uint32_t at) {
    if (*state.i2cSlave == kEepromSlave) return state.eeprom[at % kEepromBytes];
    if (*state.i2cSlave == kSensorSlave) return sensor[at & 0xFFFF];
    std::vector<std::uint8_t>& registers = m_otherSlaves[*state.i2cSlave];
    registers.resize(0x10000);
    return registers[at & 0xFFFF];
}

// Byte index of a write from start: within the page of start, wrapping to
// the page's beginning past its end.
std::uint32_t Device::EepromWriteAddress(std::uint32_t start, std::int32_t index) const {
    const auto page = static_cast<std::uint32_t>(eepromPage);
    const std::uint32_t first = start % kEepromBytes;
    return first - first % page + (first % page + static_cast<std::uint32_t>(index)) % page;
}

std::uint8_t Device::ReadFromI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer) {
    if (!I2CReady() || count <= 0) return 0;
    const std::uint32_t start = I2CRegister(reg);
    for (std::int32_t i = 0; i < count; ++i) buffer[i] = I2CByte(start + static_cast<std::uint32_t>(i));
    return 1;
}

std::uint8_t Device::WriteToI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data) {
    if (!I2CReady() || count <= 0) return 0;
    const std::uint32_t start = I2CRegister(reg);
    if (*state.i2cSlave == kSensorSlave) {
        for (std::int32_t i = 0; i < count; ++i)
            if (!SensorWritable(static_cast<std::uint16_t>(start + static_cast<std::uint32_t>(i)))) return 0;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const bool eeprom = *state.i2cSlave == kEepromSlave;
        I2CByte(eeprom ? EepromWriteAddress(start, i) : start + static_cast<std::uint32_t>(i)) = data[i];
    }
    return 1;
}

}  // namespace sim
