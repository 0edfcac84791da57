/*
 * Turns each library call, its arguments and its result into one text line, NAME(ARG, ...) =
 * RESULT, which Line builds from arguments already made into text. Plain arguments and input
 * buffers are always shown. Out values and out buffers are shown only when the call's result is
 * nonzero, and otherwise as ? or []. Signed counts go out as their 32-bit two's complement in hex.
 * TimeNote writes the time note and ParseTimeNote reads back exactly that form.
 */
#include "device/trace_line.h"

#include <charconv>
#include <cstring>
#include <initializer_list>

namespace vnx::trace {
namespace {

// Upper-case hex digits, indexed by a nibble's value from 0 to 15.
constexpr char kHex[] = "0123456789ABCDEF";

// The 16 spare bytes cover the brackets, " = " and the result's decimal digits, and each argument
// adds 2 for its ", " separator. Example: VNX_SetDeviceIdx with argument 0x3 and result 1 gives
// VNX_SetDeviceIdx(0x3) = 1, and an empty list gives VNX_Initialize() = 0.
std::string Line(const char* name, std::initializer_list<std::string> arguments, long long result) {
    std::size_t size = std::strlen(name) + 16;
    for (const std::string& argument : arguments) size += argument.size() + 2;
    std::string line;
    line.reserve(size);
    line += name;
    line += '(';
    bool first = true;
    for (const std::string& argument : arguments) {
        if (!first) line += ", ";
        line += argument;
        first = false;
    }
    // The result is written in signed decimal, so an int32 result of -1 stays -1.
    line += ") = " + std::to_string(result);
    return line;
}

// A negative value shows as its two's complement: -1 gives 0xFFFFFFFF.
std::string Signed(std::int32_t value) { return HexArgument(static_cast<std::uint32_t>(value)); }

// An out value: the one stored, or ? after a failure.
template <typename Value>
std::string OutValue(std::uint8_t result, const Value* value) {
    // A null pointer gives ? even after a call that succeeded.
    return result != 0 && value != nullptr ? HexArgument(*value) : "?";
}

// An out buffer: the bytes written, or [] after a failure.
std::string OutBuffer(long long result, const void* bytes, std::int32_t count) {
    // Only the result is checked here; BufferArgument itself gives [] for a null pointer or a
    // count of 0 or less.
    return result != 0 ? BufferArgument(bytes, count) : "[]";
}

}  // namespace

// Digits are gathered least significant first and copied out in reverse. The do-while makes 0 give
// 0x0, and 8 digits hold the largest 32-bit value. Example: 0x1A3 gathers 3, A, 1 and gives 0x1A3.
std::string HexArgument(std::uint32_t value) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = kHex[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string text = "0x";
    while (count > 0) text += digits[--count];
    return text;
}

std::string BufferArgument(const void* bytes, std::int32_t count) {
    std::string text = "[";
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    // Two digits per byte, the blanks between bytes and the opening bracket all fit in count * 3 +
    // 1.
    if (data != nullptr && count > 0) text.reserve(static_cast<std::size_t>(count) * 3 + 1);
    for (std::int32_t i = 0; data != nullptr && i < count; ++i) {
        if (i > 0) text += ' ';
        // High nibble first, so bytes 0x0A and 0xFF show as [0A FF].
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 0xF];
    }
    return text + "]";
}

std::string Initialize(std::int32_t result) { return Line("VNX_Initialize", {}, result); }

std::string UnInitialize(std::uint8_t result) { return Line("VNX_UnInitialize", {}, result); }

std::string SetDeviceIdx(std::uint16_t index, std::uint8_t result) {
    return Line("VNX_SetDeviceIdx", {HexArgument(index)}, result);
}

// The text and its zero, or all 8 bytes when there is no zero.
std::string GetICType(const char* type, std::uint8_t result) {
    // strnlen never looks past the 8 bytes, and a failed call or a null pointer gives length 0. A
    // 2-character text shows 3 bytes.
    const std::size_t length = result != 0 && type != nullptr ? strnlen(type, 8) : 0;
    const auto shown = static_cast<std::int32_t>(length < 8 ? length + 1 : 8);
    return Line("VNX_GetICType", {OutBuffer(result, type, shown)}, result);
}

std::string GetBcdDevice(const std::uint16_t* bcdDevice, std::uint8_t result) {
    return Line("VNX_GetBcdDevice", {OutValue(result, bcdDevice)}, result);
}

std::string GetPIDVID(const std::uint16_t* vid, const std::uint16_t* pid, std::uint8_t result) {
    return Line("VNX_GetPIDVID", {OutValue(result, vid), OutValue(result, pid)}, result);
}

std::string GetFlashSize(std::int32_t result) { return Line("VNX_GetFlashSize", {}, result); }

std::string SetFlashSize(std::int32_t size, std::uint8_t result) {
    return Line("VNX_SetFlashSize", {Signed(size)}, result);
}

std::string SetWriteProtect(std::uint8_t protect, std::uint8_t result) {
    return Line("VNX_SetWriteProtect", {HexArgument(protect)}, result);
}

std::string ReadFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* buffer, std::int32_t result) {
    // The read buffer is shown only after success. WriteFlash always shows its data, because that
    // data is input.
    return Line("VNX_ReadFlash", {HexArgument(address), Signed(count), OutBuffer(result, buffer, count)}, result);
}

std::string WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data, std::int32_t result) {
    return Line("VNX_WriteFlash", {HexArgument(address), Signed(count), BufferArgument(data, count)}, result);
}

std::string EraseAll(std::uint8_t result) { return Line("VNX_EraseAll", {}, result); }

std::string ReadASICRegister(std::uint32_t address, const std::uint8_t* value, std::uint8_t result) {
    return Line("VNX_ReadASICRegister", {HexArgument(address), OutBuffer(result, value, 1)}, result);
}

std::string WriteASICRegister(std::uint32_t address, std::uint8_t value, std::uint8_t result) {
    return Line("VNX_WriteASICRegister", {HexArgument(address), HexArgument(value)}, result);
}

std::string ReadSensorRegister(std::uint32_t address, const std::uint32_t* value, std::int32_t width,
                               std::uint8_t result) {
    return Line("VNX_ReadSensorRegister", {HexArgument(address), OutValue(result, value), Signed(width)}, result);
}

std::string WriteSensorRegister(std::uint32_t address, std::uint16_t value, std::int32_t width, std::uint8_t result) {
    return Line("VNX_WriteSensorRegister", {HexArgument(address), HexArgument(value), Signed(width)}, result);
}

std::string ProcConfigureI2C(std::uint16_t slave, std::uint16_t param, std::uint8_t result) {
    return Line("VNX_ProcConfigureI2C", {HexArgument(slave), HexArgument(param)}, result);
}

std::string ProcReadFromI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* buffer, std::uint8_t result) {
    return Line("VNX_ProcReadFromI2C", {HexArgument(reg), Signed(count), OutBuffer(result, buffer, count)}, result);
}

std::string ProcWriteToI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data, std::uint8_t result) {
    return Line("VNX_ProcWriteToI2C", {HexArgument(reg), Signed(count), BufferArgument(data, count)}, result);
}

// Writes the form that ParseTimeNote reads back: tookUs 12 and startedUs 1500 give # 12 us,
// started at 1500 us.
std::string TimeNote(const CallTime& time) {
    return "# " + std::to_string(time.tookUs) + " us, started at " + std::to_string(time.startedUs) + " us";
}

std::optional<CallTime> ParseTimeNote(std::string_view line) {
    // Takes a decimal number off the front of line. An empty number or a negative one fails.
    const auto number = [&line](std::int64_t& value) {
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (error != std::errc() || end == line.data() || value < 0) return false;
        line.remove_prefix(static_cast<std::size_t>(end - line.data()));
        return true;
    };
    const auto word = [&line](std::string_view text) {
        if (line.substr(0, text.size()) != text) return false;
        line.remove_prefix(text.size());
        return true;
    };
    CallTime time;
    // Each piece must follow the one before it exactly, with nothing left over, so extra blanks or
    // a trailing word give nullopt.
    if (!word("# ") || !number(time.tookUs) || !word(" us, started at ") || !number(time.startedUs) || !word(" us") ||
        !line.empty())
        return std::nullopt;
    return time;
}

}  // namespace vnx::trace
