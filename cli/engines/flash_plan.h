// The plan of a flash write, made from the flash's old bytes and the parts
// to write: the bytes the flash holds afterwards, whether it erases, the
// blocks it writes, and what it keeps. The writer and the dry run both
// follow it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/command.h"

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

struct WritePlan {
    Bytes merged;  // the whole flash afterwards: the parts over the old bytes
    bool erase = false;
    std::vector<std::uint32_t> blocks;  // start addresses, multiples of the block size
    Difference bitsToSet;               // bytes that set a bit of the old ones
    std::vector<PartChange> parts;
    std::vector<Span> kept;        // the flash outside the parts, its old bytes
    std::uint64_t keptBytes = 0;   // in all
    std::uint64_t rewritten = 0;   // of them, written back after the erase
};

// Every part must lie within old.
WritePlan PlanWrite(const Bytes& old, const std::vector<ImagePart>& parts, EraseMode erase, std::uint32_t block);

// The blocks as runs of adjacent ones, so that reading them back takes as
// few calls as the read buffer allows.
std::vector<Span> Runs(const std::vector<std::uint32_t>& blocks, std::uint32_t block, std::uint32_t size);

std::uint32_t BlockLength(std::uint32_t start, std::uint32_t block, std::uint32_t size);

}  // namespace vnxcam
