// What a flash image command asks of the flash engine: the image file, the
// flash's place, and how it is written, read, verified or erased.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/files/flash_layout.h"

namespace vnxcam {

// Whole flash images. A FILE or backup PATH may hold {D}, the device index
// (x when none is selected).
struct FlashErase {
    bool backUp = true;
    std::optional<std::string> backup;
    bool raw = false;  // VNX_EraseAll alone: no backup, the protection as it stands
};
struct FlashRead {
    std::string file;  // "-" for standard output, empty when every region has its own file
    std::uint32_t at = 0;
    std::optional<std::uint32_t> length;  // default: up to the flash size
    std::optional<FlashRegions> regions;  // --layout and --include: only these
};
enum class EraseMode { Auto, Always, Never };
struct FlashWrite {
    std::string file;                 // "-" for standard input, read when checked
    std::vector<std::uint8_t> image;  // read from file when the command runs
    std::uint32_t at = 0;
    EraseMode erase = EraseMode::Auto;
    std::uint32_t block = 64;
    bool verify = true;
    std::optional<std::string> backup;
    bool dryRun = false;
    std::optional<FlashRegions> regions;  // only these; the rest of the flash is kept
};
struct FlashVerify {
    std::string file;
    std::vector<std::uint8_t> image;  // the same
    std::uint32_t at = 0;
    std::optional<FlashRegions> regions;  // only these
};

}  // namespace vnxcam
