// What the flash commands share: the flash's size and a failure's words, the flash read in calls of the library's
// read buffer, compared with bytes, the regions' bytes and fields, and the
// words of their messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/engines/flash_plan.h"
#include "cli/engines/flash_request.h"
#include "cli/output/command_env.h"
#include "cli/output/json_line.h"
#include "cli/output/outcome.h"
#include "cli/output/progress.h"

namespace vnxcam {

// After a flash write or erase that failed with the protection as it stood:
// the library cannot tell a protected flash from a failed call.
inline constexpr const char* kMayBeProtected = " (the flash may be write-protected: flash protect off first)";

// The flash size the library reports, or a failure for one of 0 or less.
std::optional<std::uint32_t> FlashBytes(const std::string& command, Outcome& failure);

// "0x1F00", "1A2B3C4D": an address and a CRC-32 as messages give them.
std::string Address(std::uint32_t address);
std::string Crc(const Bytes& bytes);

// A failure of bad input that only the flash could show (exit 2).
Outcome UsageFailure(const std::string& command, const std::string& what);

// Reads length bytes from at on into out, one call each of ReadCalls;
// gives the address of the call that failed.
std::optional<std::uint32_t> ReadRange(std::uint32_t at, std::uint32_t length, std::uint8_t* out, Progress& progress,
                                       std::uint64_t& done, const CommandEnv& env);
// The same into all of out, with a progress line of its own for step.
std::optional<std::uint32_t> ReadRange(const std::string& step, std::uint32_t at, Bytes& out, const CommandEnv& env);

// Where length bytes of a and b differ; at: the address of their first.
Difference Compare(const std::uint8_t* a, const std::uint8_t* b, std::size_t length, std::uint32_t at);
void AddDifference(Outcome& outcome, const Difference& difference);
std::string FirstDifferenceText(const Difference& difference);

// The regions' fields of --json: name, address, length and CRC-32 each.
Json RegionFields(const std::vector<ImagePart>& parts);

// The regions' bytes, from the image or from their own files, read when
// the line runs; an InputError when a file is gone or no longer fits.
std::vector<ImagePart> RegionParts(const FlashRegions& regions, const Bytes& image, const std::string& imageFile,
                                   Io& io);

// A UsageFailure when a region lies beyond the flash.
std::optional<Outcome> RegionsBeyond(const FlashRegions& regions, std::uint32_t size, const std::string& command,
                                     const std::string& consequence);

// The image file of a line into image, read when the line runs; the
// failure when it cannot be read or is malformed now.
std::optional<Outcome> LoadImage(const std::string& file, Bytes& image, const std::string& command, Io& io);

}  // namespace vnxcam
