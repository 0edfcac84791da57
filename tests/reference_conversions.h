// Reference conversions for the tests, written the plain way: the field
// numbers by the host's strtoull and strtoll cut to the 32-bit rules of the
// program's target, the dump text by snprintf, and its parser token by token.
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace reference {

// strtoul base 16 with a 32-bit unsigned long: clamped above 0xFFFFFFFF, a
// minus sign negating modulo 2^32.
inline std::uint32_t HexNumber(const std::string& text) {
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

// atol with a 32-bit long: clamped to the 32-bit range.
inline std::int32_t DecimalNumber(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The dump text as printf would write it: "%04X:   " then "%02X, " per byte,
// 16 bytes a line, each line ending in CR LF.
inline std::string Dump(const std::vector<std::uint8_t>& bytes, std::uint32_t base) {
    std::string text;
    char piece[32];
    for (std::size_t offset = 0; offset < bytes.size(); offset += 16) {
        std::snprintf(piece, sizeof piece, "%04X:   ", static_cast<unsigned>(base + offset));
        text += piece;
        for (std::size_t j = offset; j < bytes.size() && j < offset + 16; ++j) {
            std::snprintf(piece, sizeof piece, "%02X, ", bytes[j]);
            text += piece;
        }
        text += "\r\n";
    }
    return text;
}

struct Parsed {
    bool hasAddress = false;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

// The address by strtoul, then the bytes: every run of hexadecimal digits is
// a token, each 17th token (0, 17, 34, ...) a line address that is skipped,
// every other one a byte (its low 8 bits), at most max of them.
inline Parsed ParseDump(const std::string& text, std::size_t max) {
    Parsed parsed;
    if (text.empty()) return parsed;
    parsed.hasAddress = true;
    parsed.address = HexNumber(text);
    std::size_t token = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        unsigned value = 0;
        for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        if (token++ % 17 == 0) continue;
        if (parsed.bytes.size() == max) break;
        parsed.bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return parsed;
}

}  // namespace reference
