// ParseHexNumber on any bytes, against the host's strtoul cut to the
// 32-bit rules: clamped above 0xFFFFFFFF, a minus sign negating modulo 2^32.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/dump_text.h"

namespace {

std::uint32_t Reference(const std::string& text) {
    const char* start = text.c_str();
    while (*start == ' ' || (*start >= '\t' && *start <= '\r')) ++start;
    const bool negative = *start == '-';
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 16);
    if (errno == ERANGE) return 0xFFFFFFFFu;
    const unsigned long long magnitude = negative ? 0ull - value : value;
    if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return negative ? 0u - static_cast<std::uint32_t>(magnitude) : static_cast<std::uint32_t>(magnitude);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::uint32_t value = ParseHexNumber(text);
    // strtoul stops at a NUL; so does the hexadecimal scan, a NUL being no digit.
    if (value != Reference(text)) __builtin_trap();
    return 0;
}
