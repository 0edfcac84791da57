// The plan of a flash write, made from the flash's old bytes, the parts to
// write and the options: the bytes the flash holds afterwards, whether it
// erases, the blocks it writes, what it keeps, and every library call it
// makes in order. The writer makes those calls; the dry run prints and
// counts them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/engines/flash_request.h"

namespace vnxcam {

using Bytes = std::vector<std::uint8_t>;

// Bytes to write at start: an image, or one region of one.
struct ImagePart {
    std::string name;  // the region's, empty for an image written whole
    std::uint32_t start = 0;
    Bytes bytes;
};

struct Difference {
    std::optional<std::uint32_t> first;
    std::uint64_t count = 0;
};

struct Span {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

struct PartChange {
    std::string name;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint64_t changed = 0;  // bytes that differ from the old ones
};

// One library call of a flash write.
struct FlashStep {
    enum class Kind { Size, BackupRead, ProtectOff, Erase, Write, VerifyRead, ProtectOn };
    Kind kind = Kind::Size;
    std::uint32_t at = 0;      // where a read or a write begins
    std::uint32_t length = 0;  // and its bytes

    bool operator==(const FlashStep&) const = default;
};

struct WritePlan {
    Bytes merged;  // the whole flash afterwards: the parts over the old bytes
    bool erase = false;
    std::vector<std::uint32_t> blocks;  // start addresses, multiples of the block size
    Difference bitsToSet;               // bytes that set a bit of the old ones
    std::vector<PartChange> parts;
    std::vector<Span> kept;        // the flash outside the parts, its old bytes
    std::uint64_t keptBytes = 0;   // in all
    std::uint64_t rewritten = 0;   // of them, written back after the erase
    // The size, the backup's reads, protection off, the erase, the blocks,
    // the reads that verify them, protection on.
    std::vector<FlashStep> steps;

    std::vector<FlashStep> StepsOf(FlashStep::Kind kind) const;
    // The bytes of those steps.
    std::uint64_t BytesOf(FlashStep::Kind kind) const;
};

// Every part must lie within old. verify: the blocks are read back.
WritePlan PlanWrite(const Bytes& old, const std::vector<ImagePart>& parts, EraseMode erase, std::uint32_t block,
                    bool verify);

// The calls that read length bytes from at on: each of at most what one
// read of the library carries.
std::vector<Span> ReadCalls(std::uint32_t at, std::uint32_t length);

}  // namespace vnxcam
