// One simulated camera module: its flash (kept in an image file when one is
// named), controller and sensor registers, EEPROM, identity and I2C
// configuration, and what each library function does to it once the
// library is initialized.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simulator/control.h"
#include "simulator/flash_image.h"

namespace sim {

class Device {
public:
    // imagePath empty: the flash lives in memory only. Why an image could
    // not be read goes to notes.
    Device(int index, std::size_t flashBytes, bool nor, const std::string& imagePath, std::vector<std::string>& notes);

    State state;
    bool nor = false;
    std::array<char, 8> icType{'S', 'I', 'M', '1', '0', '0', '\0', '\0'};
    std::vector<std::uint8_t> asic;    // 64 KiB
    std::vector<std::uint8_t> sensor;  // 64 KiB of byte registers
    std::uint16_t bcdDevice;
    std::uint16_t vendorId = 0x1209;  // the test vendor id
    std::uint16_t productId = 0x0001;
    std::size_t eepromPage = kEepromBytes;
    std::vector<std::uint16_t> i2cSlaves = kDefaultI2CSlaves;  // those that answer

    void AttachImage(const std::string& path, std::vector<std::string>& notes);

    std::uint8_t GetICType(char* type);
    std::uint8_t GetBcdDevice(std::uint16_t* release);
    std::uint8_t GetPIDVID(std::uint16_t* vendorId, std::uint16_t* productId);
    std::int32_t GetFlashSize();
    std::uint8_t SetFlashSize(std::int32_t size);
    std::uint8_t SetWriteProtect(std::uint8_t protect);
    // A read of an image that cannot be read fails and says why in notes.
    std::int32_t ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer,
                           std::vector<std::string>& notes);
    // A change of the flash that cannot be saved fails and says why in notes.
    std::int32_t WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data,
                            std::vector<std::string>& notes);
    std::uint8_t EraseAll(std::vector<std::string>& notes);
    std::uint8_t ReadASICRegister(std::uint32_t address, std::uint8_t* value);
    std::uint8_t WriteASICRegister(std::uint32_t address, std::uint8_t value);
    std::uint8_t ReadSensorRegister(std::uint32_t address, std::uint32_t* value, std::int32_t width);
    std::uint8_t WriteSensorRegister(std::uint32_t address, std::uint16_t value, std::int32_t width);
    std::uint8_t ConfigureI2C(std::uint16_t slave, std::uint16_t param);
    std::uint8_t ReadFromI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer);
    std::uint8_t WriteToI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data);

private:
    std::unique_ptr<FlashImage> m_image;

    bool ChangeFlash(std::uint32_t address, std::vector<std::uint8_t> bytes, bool clearOnly,
                     std::vector<std::string>& notes);
    bool SensorWritable(std::uint16_t address) const;
    std::map<std::uint16_t, std::vector<std::uint8_t>> m_otherSlaves;  // made when first addressed

    bool I2CReady() const;
    std::uint32_t I2CRegister(std::uint32_t reg) const;
    // The byte of the configured slave at the register address (not yet cut
    // to its register space).
    std::uint8_t& I2CByte(std::uint32_t at);
    std::uint32_t EepromWriteAddress(std::uint32_t start, std::int32_t index) const;
};

}  // namespace sim
