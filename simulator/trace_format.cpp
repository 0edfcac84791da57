/*
 * Formats call arguments for trace lines: a number as uppercase hex after 0x, and a buffer as
 * bracketed, space-separated two-digit uppercase hex bytes.
 */
#include <cstdio>

#include "simulator/library.h"

namespace sim {

std::string HexArgument(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

std::string BufferArgument(const void* bytes, std::int32_t count) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "[";
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    // A null pointer, or a count of zero or less, gives "[]".
    for (std::int32_t i = 0; data != nullptr && i < count; ++i) {
        if (i > 0) text += ' ';
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 0xF];
    }
    return text + "]";
}

}  // namespace sim
