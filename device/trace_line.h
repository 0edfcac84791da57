// The trace line of each library call, "NAME(ARG, ...) = RESULT", made from
// the call's arguments as they stand after it and its result. The simulator
// and the recorder both write these lines, so that their records compare
// line for line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vnx::trace {

// Argument forms: an integer as 0x and upper-case hex digits; bytes as
// "[" two hex digits each, separated by blanks "]".
std::string HexArgument(std::uint32_t value);
std::string BufferArgument(const void* bytes, std::int32_t count);

std::string Initialize(std::int32_t result);
std::string UnInitialize(std::uint8_t result);
std::string SetDeviceIdx(std::uint16_t index, std::uint8_t result);
std::string GetICType(const char* type, std::uint8_t result);
std::string GetBcdDevice(const std::uint16_t* bcdDevice, std::uint8_t result);
std::string GetPIDVID(const std::uint16_t* vid, const std::uint16_t* pid, std::uint8_t result);
std::string GetFlashSize(std::int32_t result);
std::string SetFlashSize(std::int32_t size, std::uint8_t result);
std::string SetWriteProtect(std::uint8_t protect, std::uint8_t result);
std::string ReadFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* buffer, std::int32_t result);
std::string WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data, std::int32_t result);
std::string EraseAll(std::uint8_t result);
std::string ReadASICRegister(std::uint32_t address, const std::uint8_t* value, std::uint8_t result);
std::string WriteASICRegister(std::uint32_t address, std::uint8_t value, std::uint8_t result);
std::string ReadSensorRegister(std::uint32_t address, const std::uint32_t* value, std::int32_t width,
                               std::uint8_t result);
std::string WriteSensorRegister(std::uint32_t address, std::uint16_t value, std::int32_t width, std::uint8_t result);
std::string ProcConfigureI2C(std::uint16_t slave, std::uint16_t param, std::uint8_t result);
std::string ProcReadFromI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* buffer, std::uint8_t result);
std::string ProcWriteToI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data, std::uint8_t result);

// The note after a call's line when times are asked for: how long the call
// took and when it started, in microseconds from the record's start,
// "# 12 us, started at 1500 us".
struct CallTime {
    std::int64_t tookUs = 0;
    std::int64_t startedUs = 0;
};
std::string TimeNote(const CallTime& time);
// The time of such a note, or nothing for another line.
std::optional<CallTime> ParseTimeNote(std::string_view line);

}  // namespace vnx::trace
