/*
 * Computes the CRC-32 eight bytes a step with eight tables built at compile time, then finishes
 * the last count mod 8 bytes one at a time.
 */
#include "cli/engines/crc32.h"

#include <array>

namespace vnxcam {
namespace {

// Eight tables, so that eight bytes are taken a step (a whole flash is
// summed more than once a command).
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables kTables = [] {
    Tables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    // Table t gives the effect of a byte followed by t zero bytes, so the eight lookups of one
    // step can be XORed together.
    for (std::size_t t = 1; t < tables.size(); ++t)
        for (std::uint32_t n = 0; n < 256; ++n)
            tables[t][n] = tables[0][tables[t - 1][n] & 0xFF] ^ (tables[t - 1][n] >> 8);
    return tables;
}();

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFFu;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // The first four bytes are packed little-endian whatever the host order and absorb the
        // running CRC; e.g. 13 bytes take one step and then 5 single bytes.
        const std::uint32_t low = crc ^ (std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 |
                                         std::uint32_t{bytes[i + 2]} << 16 | std::uint32_t{bytes[i + 3]} << 24);
        crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
              kTables[4][low >> 24] ^ kTables[3][bytes[i + 4]] ^ kTables[2][bytes[i + 5]] ^ kTables[1][bytes[i + 6]] ^
              kTables[0][bytes[i + 7]];
    }
    for (; i < count; ++i) crc = kTables[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace vnxcam
