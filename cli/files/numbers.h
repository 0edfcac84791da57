// The strict number forms of the command line. Addresses, registers, bytes,
// slaves and parameters are hexadecimal with an optional 0x; counts, sizes
// and device numbers are decimal, or hexadecimal with 0x. Anything else, or
// a value outside [min, max], is an InputError naming the argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vnxcam {

// The value of text as a number of its form, or nothing for a malformed text.
std::optional<std::uint64_t> ParseHexText(std::string_view text);
std::optional<std::uint64_t> ParseCountText(std::string_view text);

std::uint32_t HexArgument(const std::string& name, std::string_view text, std::uint32_t max);
std::uint32_t CountArgument(const std::string& name, std::string_view text, std::uint32_t min, std::uint32_t max);

}  // namespace vnxcam
