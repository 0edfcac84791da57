// Bytes for the flash tests: random images, their text, slices, and what
// a file holds.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The same count and seed always give the same bytes; each byte is the low 8 bits of one mt19937
// draw.
inline Bytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Each byte becomes one char, zero bytes included, so the string's size equals the vector's.
inline std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Precondition: at + length must not exceed bytes.size(); for example, at 4 and length 2 copy
// bytes 4 and 5.
inline Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t length) {
    return {bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length)};
}

inline Bytes Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads every byte unchanged in binary mode; a file that cannot be opened gives an empty
    // vector.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
