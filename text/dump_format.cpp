#include "text/dump_text.h"

#include <algorithm>

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr std::int32_t kBytesPerLine = 16;
// Eight address digits, ":   ", 16 byte fields of "XX, ", CR LF.
constexpr std::uint64_t kLongestLine = 8 + 4 + kBytesPerLine * 4 + 2;

// Writes the address as "%04X:   " would and returns the end of what it wrote.
char* WriteAddress(char* out, std::uint32_t address) {
    int digits = 4;
    while (digits < 8 && (address >> (digits * 4)) != 0) ++digits;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = kUpperHex[(address >> shift) & 0xF];
    for (char c : {':', ' ', ' ', ' '}) *out++ = c;
    return out;
}

// Writes one byte as "%02X, " would.
char* WriteByteField(char* out, std::uint8_t value) {
    *out++ = kUpperHex[value >> 4];
    *out++ = kUpperHex[value & 0xF];
    *out++ = ',';
    *out++ = ' ';
    return out;
}

}  // namespace

std::size_t DumpTextReserve(std::int32_t count, std::size_t maxSize) {
    if (count <= 0) return 0;
    const std::uint64_t lines = (static_cast<std::uint64_t>(count) + kBytesPerLine - 1) / kBytesPerLine;
    const std::uint64_t length = lines * kLongestLine;  // below 2^34: never wraps
    return length > maxSize ? maxSize + 1 : static_cast<std::size_t>(length);
}

std::string FormatDumpText(const std::uint8_t* bytes, std::uint32_t baseAddress, std::int32_t count) {
    std::string text;
    if (count <= 0) return text;
    // Too long a text for the string raises the string's own std::length_error.
    text.resize(DumpTextReserve(count, text.max_size()));
    char* out = text.data();
    for (std::int64_t offset = 0; offset < count; offset += kBytesPerLine) {
        out = WriteAddress(out, baseAddress + static_cast<std::uint32_t>(offset));
        const std::int64_t end = std::min<std::int64_t>(count, offset + kBytesPerLine);
        for (std::int64_t i = offset; i < end; ++i) out = WriteByteField(out, bytes[i]);
        *out++ = '\r';
        *out++ = '\n';
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}
