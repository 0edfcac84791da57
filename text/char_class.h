// Character classes shared by the text conversions. Bytes above 0x7F belong
// to no class, so they separate numbers like any other character.
#pragma once

#include <array>
#include <cstdint>

namespace char_class {

constexpr std::uint8_t kNotDigit = 0xFF;

// The value of each byte as a hexadecimal digit, or kNotDigit.
constexpr std::array<std::uint8_t, 256> kHexValue = [] {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = kNotDigit;
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    return table;
}();

inline std::uint8_t HexValue(char c) { return kHexValue[static_cast<unsigned char>(c)]; }

inline bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// White space as the C locale's isspace sees it.
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace char_class
