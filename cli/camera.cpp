#include "cli/camera.h"

#include <cstring>
#include <optional>
#include <utility>

#include "device/call.h"
#include "device/results.h"

namespace vnxcam::camera {
namespace {

constexpr std::int32_t kSensorWidth = 1;

std::vector<std::string> g_oddResults;

void NoteResult(Function function, std::int64_t result, std::optional<std::int32_t> count) {
    g_oddResults.push_back(std::string(vnx::FunctionName(function)) + " returned " + std::to_string(result) +
                           (count ? " for " + std::to_string(*count) + (*count == 1 ? " byte" : " bytes") : ""));
}

// The result judged by vnxcam's rule; an odd one is noted. count: the bytes
// asked for, where the result is a count.
bool Judged(Function function, std::int64_t result, std::optional<std::int32_t> count = std::nullopt) {
    const vnx::Rule rule = vnx::SuccessOf(function).vnxcam;
    if (vnx::Odd(rule, result, count.value_or(0))) NoteResult(function, result, count);
    return vnx::Succeeds(rule, result, count.value_or(0));
}

}  // namespace

std::vector<std::string> TakeOddResults() { return std::exchange(g_oddResults, {}); }

std::string Joined(const std::vector<std::string>& results) {
    std::string text;
    for (const std::string& result : results) text += (text.empty() ? "" : "; ") + result;
    return text;
}

bool Initialize() { return Judged(Function::Initialize, vnx::Call(VNX_Initialize)); }

bool UnInitialize() { return Judged(Function::UnInitialize, vnx::Call(VNX_UnInitialize)); }

bool SelectDevice(std::uint16_t index) { return Judged(Function::SetDeviceIdx, vnx::Call(VNX_SetDeviceIdx, index)); }

// A library that leaves no zero in the 8 bytes gives all 8 as the text.
bool IcType(std::string& type) {
    char buffer[vnx::kICTypeBytes] = {};
    if (!Judged(Function::GetICType, vnx::Call(VNX_GetICType, buffer))) return false;
    type.assign(buffer, strnlen(buffer, sizeof buffer));
    return true;
}

bool Release(std::uint16_t& release) {
    return Judged(Function::GetBcdDevice, vnx::Call(VNX_GetBcdDevice, &release));
}

bool Ids(std::uint16_t& vendorId, std::uint16_t& productId) {
    return Judged(Function::GetPIDVID, vnx::Call(VNX_GetPIDVID, &vendorId, &productId));
}

std::int32_t FlashSize() { return vnx::Call(VNX_GetFlashSize); }

bool SetFlashSize(std::int32_t size) { return Judged(Function::SetFlashSize, vnx::Call(VNX_SetFlashSize, size)); }

bool SetWriteProtect(bool on) {
    return Judged(Function::SetWriteProtect, vnx::Call(VNX_SetWriteProtect, on ? 1 : 0));
}

// Any result but 0 is a read of count bytes; one that is not the count is
// named all the same.
bool ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer) {
    const std::int32_t result = vnx::Call(VNX_ReadFlash, address, count, buffer);
    if (result != 0 && result != count) NoteResult(Function::ReadFlash, result, count);
    return Judged(Function::ReadFlash, result, count);
}

bool WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data) {
    return Judged(Function::WriteFlash, vnx::Call(VNX_WriteFlash, address, count, data), count);
}

bool EraseFlash() { return Judged(Function::EraseAll, vnx::Call(VNX_EraseAll)); }

bool ReadAsic(std::uint32_t address, std::uint8_t& value) {
    return Judged(Function::ReadASICRegister, vnx::Call(VNX_ReadASICRegister, address, &value));
}

bool WriteAsic(std::uint32_t address, std::uint8_t value) {
    return Judged(Function::WriteASICRegister, vnx::Call(VNX_WriteASICRegister, address, value));
}

bool ReadSensor(std::uint32_t address, std::uint8_t& value) {
    std::uint32_t wide = 0;
    if (!Judged(Function::ReadSensorRegister, vnx::Call(VNX_ReadSensorRegister, address, &wide, kSensorWidth)))
        return false;
    value = static_cast<std::uint8_t>(wide & 0xFF);
    return true;
}

bool WriteSensor(std::uint32_t address, std::uint8_t value) {
    return Judged(Function::WriteSensorRegister, vnx::Call(VNX_WriteSensorRegister, address, value, kSensorWidth));
}

bool ConfigureI2C(std::uint16_t slave, std::uint16_t param) {
    return Judged(Function::ProcConfigureI2C, vnx::Call(VNX_ProcConfigureI2C, slave, param));
}

bool ReadI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer) {
    return Judged(Function::ProcReadFromI2C, vnx::Call(VNX_ProcReadFromI2C, reg, count, buffer));
}

bool WriteI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data) {
    return Judged(Function::ProcWriteToI2C, vnx::Call(VNX_ProcWriteToI2C, reg, count, data));
}

}  // namespace vnxcam::camera
