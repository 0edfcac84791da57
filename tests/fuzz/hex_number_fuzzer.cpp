// ParseHexNumber on any bytes, against the host's strtoul cut to the
// 32-bit rules: clamped above 0xFFFFFFFF, a minus sign negating modulo 2^32.
#include <cstdint>
#include <string>

#include "tests/reference_conversions.h"
#include "text/dump_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // strtoul stops at a NUL; so does the hexadecimal scan, a NUL being no digit.
    if (ParseHexNumber(text) != reference::HexNumber(text)) __builtin_trap();
    return 0;
}
