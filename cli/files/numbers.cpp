/*
 * Parses the command line's hexadecimal and count forms into 64-bit values, then checks them
 * against a 32-bit range, throwing an InputError that quotes the argument's name and text.
 */
#include "cli/files/numbers.h"

#include <cstdio>

#include "cli/files/input_error.h"
#include "text/char_class.h"

namespace vnxcam {
namespace {

// Values beyond this stay here: every range of the command line lies below.
constexpr std::uint64_t kCap = std::uint64_t{1} << 40;

// Any character whose HexValue is not below base rejects the text, so "1A" fails in base 10. The
// value is clamped at kCap after each digit, so it cannot overflow and a huge text still fails
// every range check: 2^40 times 16 plus 15 fits in 64 bits.
std::optional<std::uint64_t> Digits(std::string_view text, unsigned base) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const std::uint8_t digit = char_class::HexValue(c);
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > kCap) value = kCap;
    }
    return value;
}

bool HasHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

std::string UpperHex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

[[noreturn]] void OutOfRange(const std::string& name, std::string_view text, const std::string& low,
                             const std::string& high) {
    throw InputError(name + ": " + std::string(text) + " is out of range (" + low + " to " + high + ")");
}

}  // namespace

std::optional<std::uint64_t> ParseHexText(std::string_view text) {
    if (HasHexPrefix(text)) text.remove_prefix(2);
    return Digits(text, 16);
}

std::optional<std::uint64_t> ParseCountText(std::string_view text) {
    // A count without 0x is decimal: "20" is 20 and "0x20" is 32.
    if (HasHexPrefix(text)) return Digits(text.substr(2), 16);
    return Digits(text, 10);
}

std::uint32_t HexArgument(const std::string& name, std::string_view text, std::uint32_t max) {
    const auto value = ParseHexText(text);
    if (!value) throw InputError(name + ": '" + std::string(text) + "' is not a hexadecimal number");
    // The message names max in uppercase hexadecimal, as "0 to FFFF" for a max of 0xFFFF.
    if (*value > max) OutOfRange(name, text, "0", UpperHex(max));
    return static_cast<std::uint32_t>(*value);
}

std::uint32_t CountArgument(const std::string& name, std::string_view text, std::uint32_t min, std::uint32_t max) {
    const auto value = ParseCountText(text);
    if (!value) throw InputError(name + ": '" + std::string(text) + "' is not a number");
    if (*value < min || *value > max) OutOfRange(name, text, std::to_string(min), std::to_string(max));
    return static_cast<std::uint32_t>(*value);
}

}  // namespace vnxcam
