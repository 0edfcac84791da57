// The 19 library functions: each runs the camera (unless told to fail),
// applies a forced result, and records its trace line.
#include <cstring>

#include "device/VnxCamLib.h"
#include "simulator/library.h"

using sim::Function;
using sim::HexArgument;
using sim::BufferArgument;

namespace {

// The trace form of an out value: the value stored, or ? after a failure.
std::string OutValue(bool succeeded, std::uint32_t value) { return succeeded ? HexArgument(value) : "?"; }

std::string OutBuffer(bool succeeded, const void* bytes, std::int32_t count) {
    return succeeded ? BufferArgument(bytes, count) : "[]";
}

std::string Signed(std::int32_t value) { return HexArgument(static_cast<std::uint32_t>(value)); }

// Runs the camera's part of a call, unless the function is made to fail
// (then it does nothing and gives 0), and applies any forced result.
template <typename Call>
auto Run(Function function, Call call) {
    sim::Library& library = sim::TheLibrary();
    using Result = decltype(call(library.camera));
    return library.Finish(function, library.Failing(function) ? Result{0} : call(library.camera));
}

void Record(Function function, const std::vector<std::string>& arguments, long long result) {
    sim::TheLibrary().Record(function, arguments, result);
}

}  // namespace

extern "C" {

int32_t VNX_CALL VNX_Initialize(void) {
    const int32_t result = Run(Function::Initialize, [&](sim::Camera& camera) { return camera.Initialize(); });
    Record(Function::Initialize, {}, result);
    return result;
}

uint8_t VNX_CALL VNX_UnInitialize(void) {
    const uint8_t result = Run(Function::UnInitialize, [](sim::Camera& camera) { return camera.UnInitialize(); });
    Record(Function::UnInitialize, {}, result);
    return result;
}

uint8_t VNX_CALL VNX_SetDeviceIdx(uint16_t index) {
    const uint8_t result = Run(Function::SetDeviceIdx, [&](sim::Camera& camera) { return camera.SetDeviceIdx(index); });
    Record(Function::SetDeviceIdx, {HexArgument(index)}, result);
    return result;
}

uint8_t VNX_CALL VNX_GetICType(char type[8]) {
    const uint8_t result = Run(Function::GetICType, [&](sim::Camera& camera) { return camera.GetICType(type); });
    // The text and its zero, or all 8 bytes when there is no zero.
    const std::size_t length = strnlen(type, 8);
    const auto shown = static_cast<std::int32_t>(length < 8 ? length + 1 : 8);
    Record(Function::GetICType, {OutBuffer(result != 0, type, shown)}, result);
    return result;
}

uint8_t VNX_CALL VNX_GetBcdDevice(uint16_t* bcdDevice) {
    const uint8_t result = Run(Function::GetBcdDevice, [&](sim::Camera& camera) { return camera.GetBcdDevice(bcdDevice); });
    Record(Function::GetBcdDevice, {OutValue(result != 0, *bcdDevice)}, result);
    return result;
}

uint8_t VNX_CALL VNX_GetPIDVID(uint16_t* vid, uint16_t* pid) {
    const uint8_t result = Run(Function::GetPIDVID, [&](sim::Camera& camera) { return camera.GetPIDVID(vid, pid); });
    Record(Function::GetPIDVID, {OutValue(result != 0, *vid), OutValue(result != 0, *pid)}, result);
    return result;
}

int32_t VNX_CALL VNX_GetFlashSize(void) {
    const int32_t result = Run(Function::GetFlashSize, [&](sim::Camera& camera) { return camera.GetFlashSize(); });
    Record(Function::GetFlashSize, {}, result);
    return result;
}

uint8_t VNX_CALL VNX_SetFlashSize(int32_t size) {
    const uint8_t result = Run(Function::SetFlashSize, [&](sim::Camera& camera) { return camera.SetFlashSize(size); });
    Record(Function::SetFlashSize, {Signed(size)}, result);
    return result;
}

uint8_t VNX_CALL VNX_SetWriteProtect(uint8_t protect) {
    const uint8_t result = Run(Function::SetWriteProtect, [&](sim::Camera& camera) { return camera.SetWriteProtect(protect); });
    Record(Function::SetWriteProtect, {HexArgument(protect)}, result);
    return result;
}

int32_t VNX_CALL VNX_ReadFlash(uint32_t address, int32_t count, uint8_t* buffer) {
    const int32_t result = Run(Function::ReadFlash, [&](sim::Camera& camera) { return camera.ReadFlash(address, count, buffer); });
    Record(Function::ReadFlash, {HexArgument(address), Signed(count), OutBuffer(result != 0, buffer, count)}, result);
    return result;
}

int32_t VNX_CALL VNX_WriteFlash(uint32_t address, int32_t count, const uint8_t* data) {
    const int32_t result = Run(Function::WriteFlash, [&](sim::Camera& camera) { return camera.WriteFlash(address, count, data); });
    Record(Function::WriteFlash, {HexArgument(address), Signed(count), BufferArgument(data, count)}, result);
    return result;
}

uint8_t VNX_CALL VNX_EraseAll(void) {
    const uint8_t result = Run(Function::EraseAll, [](sim::Camera& camera) { return camera.EraseAll(); });
    Record(Function::EraseAll, {}, result);
    return result;
}

uint8_t VNX_CALL VNX_ReadASICRegister(uint32_t address, uint8_t* value) {
    const uint8_t result = Run(Function::ReadASICRegister, [&](sim::Camera& camera) { return camera.ReadASICRegister(address, value); });
    Record(Function::ReadASICRegister, {HexArgument(address), OutBuffer(result != 0, value, 1)}, result);
    return result;
}

uint8_t VNX_CALL VNX_WriteASICRegister(uint32_t address, uint8_t value) {
    const uint8_t result = Run(Function::WriteASICRegister, [&](sim::Camera& camera) { return camera.WriteASICRegister(address, value); });
    Record(Function::WriteASICRegister, {HexArgument(address), HexArgument(value)}, result);
    return result;
}

uint8_t VNX_CALL VNX_ReadSensorRegister(uint32_t address, uint32_t* value, int32_t width) {
    const uint8_t result = Run(Function::ReadSensorRegister, [&](sim::Camera& camera) { return camera.ReadSensorRegister(address, value, width); });
    Record(Function::ReadSensorRegister, {HexArgument(address), OutValue(result != 0, *value), Signed(width)}, result);
    return result;
}

uint8_t VNX_CALL VNX_WriteSensorRegister(uint32_t address, uint16_t value, int32_t width) {
    const uint8_t result = Run(Function::WriteSensorRegister, [&](sim::Camera& camera) { return camera.WriteSensorRegister(address, value, width); });
    Record(Function::WriteSensorRegister, {HexArgument(address), HexArgument(value), Signed(width)}, result);
    return result;
}

uint8_t VNX_CALL VNX_ProcConfigureI2C(uint16_t slave, uint16_t param) {
    const uint8_t result = Run(Function::ProcConfigureI2C, [&](sim::Camera& camera) { return camera.ConfigureI2C(slave, param); });
    Record(Function::ProcConfigureI2C, {HexArgument(slave), HexArgument(param)}, result);
    return result;
}

uint8_t VNX_CALL VNX_ProcReadFromI2C(uint32_t reg, int32_t count, uint8_t* buffer) {
    const uint8_t result = Run(Function::ProcReadFromI2C, [&](sim::Camera& camera) { return camera.ReadFromI2C(reg, count, buffer); });
    Record(Function::ProcReadFromI2C, {HexArgument(reg), Signed(count), OutBuffer(result != 0, buffer, count)}, result);
    return result;
}

uint8_t VNX_CALL VNX_ProcWriteToI2C(uint32_t reg, int32_t count, const uint8_t* data) {
    const uint8_t result = Run(Function::ProcWriteToI2C, [&](sim::Camera& camera) { return camera.WriteToI2C(reg, count, data); });
    Record(Function::ProcWriteToI2C, {HexArgument(reg), Signed(count), BufferArgument(data, count)}, result);
    return result;
}

}  // extern "C"
