// The library's 19 functions, listed once: the name after "VNX_" and the
// bytes its arguments take on the 32-bit stack (the __stdcall decoration,
// VNX_ReadFlash@12). The function enum and names are made from this list,
// and so are the .def files (device/CMakeLists.txt reads it). Beside it,
// the sizes of the buffers the library fills and of one transfer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// clang-format off
#define VNX_FUNCTIONS(X) \
    X(Initialize, 0) \
    X(UnInitialize, 0) \
    X(SetDeviceIdx, 4) \
    X(GetICType, 4) \
    X(GetBcdDevice, 4) \
    X(GetPIDVID, 8) \
    X(GetFlashSize, 0) \
    X(SetFlashSize, 4) \
    X(SetWriteProtect, 4) \
    X(ReadFlash, 12) \
    X(WriteFlash, 12) \
    X(EraseAll, 0) \
    X(ReadASICRegister, 8) \
    X(WriteASICRegister, 8) \
    X(ReadSensorRegister, 12) \
    X(WriteSensorRegister, 12) \
    X(ProcConfigureI2C, 8) \
    X(ProcReadFromI2C, 12) \
    X(ProcWriteToI2C, 12)
// clang-format on

namespace vnx {

#define VNX_ENUM_ENTRY(name, bytes) name,
enum class Function { VNX_FUNCTIONS(VNX_ENUM_ENTRY) };
#undef VNX_ENUM_ENTRY
#define VNX_COUNT_ENTRY(name, bytes) +1
inline constexpr std::size_t kFunctionCount = 0 VNX_FUNCTIONS(VNX_COUNT_ENTRY);
#undef VNX_COUNT_ENTRY

#define VNX_NAME_ENTRY(name, bytes) "VNX_" #name,
inline constexpr std::array<const char*, kFunctionCount> kFunctionNames = {VNX_FUNCTIONS(VNX_NAME_ENTRY)};
#undef VNX_NAME_ENTRY
#define VNX_BYTES_ENTRY(name, bytes) bytes,
inline constexpr std::array<int, kFunctionCount> kArgumentBytes = {VNX_FUNCTIONS(VNX_BYTES_ENTRY)};
#undef VNX_BYTES_ENTRY

constexpr const char* FunctionName(Function function) { return kFunctionNames[static_cast<std::size_t>(function)]; }
constexpr int ArgumentBytes(Function function) { return kArgumentBytes[static_cast<std::size_t>(function)]; }

inline std::optional<Function> FindFunction(std::string_view name) {
    for (std::size_t i = 0; i < kFunctionCount; ++i)
        if (name == kFunctionNames[i]) return static_cast<Function>(i);
    return std::nullopt;
}

// The most bytes one VNX_ReadFlash or VNX_WriteFlash call moves: the read
// buffer's size.
inline constexpr std::int32_t kFlashCallBytes = 512;
// The most bytes one I2C read or write call moves.
inline constexpr std::int32_t kI2CCallBytes = 8;
// VNX_GetICType's buffer: the text and its zero.
inline constexpr std::int32_t kICTypeBytes = 8;

}  // namespace vnx
