// The flash image file of VNXSIM_FLASH. It is rewritten through a new file
// renamed over the old one, so a crash at any moment leaves the old image
// or the new one, whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "simulator/control.h"

namespace sim {

enum class ImageRead { Loaded, Missing, Unreadable, WrongSize };

using FlashBytes = std::array<std::uint8_t, kFlashBytes>;

// Fills flash from the file only when it holds exactly one whole image.
ImageRead ReadFlashImage(const std::string& path, FlashBytes& flash);
bool SaveFlashImage(const std::string& path, const FlashBytes& flash);

}  // namespace sim
