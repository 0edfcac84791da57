// The simulated camera module: what each library function does to the
// device, without tracing or forcing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "simulator/control.h"

namespace sim {

class Camera {
public:
    Camera();

    State state;
    int devices = 1;
    std::array<char, 8> icType{'S', 'I', 'M', '1', '0', '0', '\0', '\0'};
    std::vector<std::uint8_t> asic;    // 64 KiB
    std::vector<std::uint8_t> sensor;  // 64 KiB of byte registers

    std::uint16_t bcdDevice = 0x0100;
    std::uint16_t vendorId = 0x1209;  // the test vendor id
    std::uint16_t productId = 0x0001;

    std::int32_t Initialize();
    std::uint8_t UnInitialize();
    std::uint8_t SetDeviceIdx(std::uint16_t index);
    std::uint8_t GetICType(char* type);
    std::uint8_t GetBcdDevice(std::uint16_t* release);
    std::uint8_t GetPIDVID(std::uint16_t* vendorId, std::uint16_t* productId);
    std::int32_t GetFlashSize();
    std::uint8_t SetFlashSize(std::int32_t size);
    std::uint8_t SetWriteProtect(std::uint8_t protect);
    std::int32_t ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer);
    std::int32_t WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data);
    std::uint8_t EraseAll();
    std::uint8_t ReadASICRegister(std::uint32_t address, std::uint8_t* value);
    std::uint8_t WriteASICRegister(std::uint32_t address, std::uint8_t value);
    std::uint8_t ReadSensorRegister(std::uint32_t address, std::uint32_t* value, std::int32_t width);
    std::uint8_t WriteSensorRegister(std::uint32_t address, std::uint16_t value, std::int32_t width);
    std::uint8_t ConfigureI2C(std::uint16_t slave, std::uint16_t param);
    std::uint8_t ReadFromI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer);
    std::uint8_t WriteToI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data);

    // Whether the last call changed the flash, so that its image is saved.
    bool flashChanged = false;

private:
    bool SensorWritable(std::uint16_t address) const;
    bool I2CReady() const;
    std::uint32_t I2CRegister(std::uint32_t reg) const;
};

}  // namespace sim
