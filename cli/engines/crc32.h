// The CRC-32 of flash images (IEEE 802.3, as zip and PNG compute it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vnxcam {

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count);

}  // namespace vnxcam
