#include "cli/camera.h"

#include <cstring>

#include "device/call.h"

namespace vnxcam::camera {
namespace {

constexpr std::int32_t kSensorWidth = 1;

}  // namespace

bool Initialize() { return vnx::Call(VNX_Initialize) == 1; }

bool UnInitialize() { return vnx::Call(VNX_UnInitialize) == 1; }

bool SelectDevice(std::uint16_t index) { return vnx::Call(VNX_SetDeviceIdx, index) != 0; }

// A library that leaves no zero in the 8 bytes gives all 8 as the text.
bool IcType(std::string& type) {
    char buffer[8] = {};
    if (vnx::Call(VNX_GetICType, buffer) == 0) return false;
    type.assign(buffer, strnlen(buffer, sizeof buffer));
    return true;
}

bool Release(std::uint16_t& release) { return vnx::Call(VNX_GetBcdDevice, &release) != 0; }

bool Ids(std::uint16_t& vendorId, std::uint16_t& productId) {
    return vnx::Call(VNX_GetPIDVID, &vendorId, &productId) != 0;
}

std::int32_t FlashSize() { return vnx::Call(VNX_GetFlashSize); }

bool SetFlashSize(std::int32_t size) { return vnx::Call(VNX_SetFlashSize, size) != 0; }

bool SetWriteProtect(bool on) { return vnx::Call(VNX_SetWriteProtect, on ? 1 : 0) != 0; }

// The result is the count of bytes read: fewer than asked is a failure.
bool ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer) {
    return vnx::Call(VNX_ReadFlash, address, count, buffer) >= count;
}

bool WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data) {
    return vnx::Call(VNX_WriteFlash, address, count, data) == count;
}

bool EraseFlash() { return vnx::Call(VNX_EraseAll) != 0; }

bool ReadAsic(std::uint32_t address, std::uint8_t& value) {
    return vnx::Call(VNX_ReadASICRegister, address, &value) != 0;
}

bool WriteAsic(std::uint32_t address, std::uint8_t value) {
    return vnx::Call(VNX_WriteASICRegister, address, value) != 0;
}

bool ReadSensor(std::uint32_t address, std::uint8_t& value) {
    std::uint32_t wide = 0;
    if (vnx::Call(VNX_ReadSensorRegister, address, &wide, kSensorWidth) == 0) return false;
    value = static_cast<std::uint8_t>(wide & 0xFF);
    return true;
}

bool WriteSensor(std::uint32_t address, std::uint8_t value) {
    return vnx::Call(VNX_WriteSensorRegister, address, value, kSensorWidth) != 0;
}

bool ConfigureI2C(std::uint16_t slave, std::uint16_t param) {
    return vnx::Call(VNX_ProcConfigureI2C, slave, param) != 0;
}

bool ReadI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer) {
    return vnx::Call(VNX_ProcReadFromI2C, reg, count, buffer) != 0;
}

bool WriteI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data) {
    return vnx::Call(VNX_ProcWriteToI2C, reg, count, data) != 0;
}

}  // namespace vnxcam::camera
