// What the writers of the flash image kill tests write: each write fills
// the whole 8 KiB flash (or a range of it) with a block that names its
// writer and its number, so that an image found afterwards tells whose
// write it holds, and whether it is whole.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

constexpr std::size_t kKillFlashBytes = 8192;

inline std::vector<std::uint8_t> KillBlock(int writer, std::uint32_t number, std::size_t bytes = kKillFlashBytes) {
    std::vector<std::uint8_t> block(bytes);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(number * 131 + writer * 17 + i);
    for (int i = 0; i < 4; ++i) block[i] = static_cast<std::uint8_t>(number >> (8 * i));
    block[4] = static_cast<std::uint8_t>(writer);
    return block;
}

struct KillWrite {
    int writer;
    std::uint32_t number;
    bool operator==(const KillWrite&) const = default;
};

// The write an image (or a range of it) holds: nullopt for a torn or
// foreign image, a writer of -1 for the erased flash.
inline std::optional<KillWrite> WriteHeld(const std::vector<std::uint8_t>& image) {
    if (image.size() < 5) return std::nullopt;
    if (image == std::vector<std::uint8_t>(image.size(), 0xFF)) return KillWrite{-1, 0};
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i) number = number << 8 | image[i];
    const int writer = image[4];
    if (writer > 1 || image != KillBlock(writer, number, image.size())) return std::nullopt;
    return KillWrite{writer, number};
}

// Whether an image holding found is right after a round in which each
// writer w acknowledged its writes up to acknowledged[w] (first - 1: none),
// when the image held before the round: a writer's last acknowledged
// write or the one in flight, or the earlier image while nothing was
// acknowledged yet.
inline bool RightAfterRound(const KillWrite& found, const KillWrite& before, const std::int64_t acknowledged[2],
                            std::uint32_t first) {
    const bool none = acknowledged[0] < first && acknowledged[1] < first;
    if (none && found == before) return true;
    if (found.writer < 0) return false;
    const std::int64_t last = acknowledged[found.writer];
    return found.number >= first && (found.number == last || found.number == last + 1);
}

// Whether writer's own range, holding found, is right after a round in
// which the writer acknowledged its writes up to acknowledged: its last
// acknowledged write or the one in flight, or what the range held before
// while nothing was acknowledged yet.
inline bool RangeRightAfterRound(const KillWrite& found, const KillWrite& before, int writer, std::int64_t acknowledged,
                                 std::uint32_t first) {
    if (acknowledged < first && found == before) return true;
    return found.writer == writer && found.number >= first &&
           (found.number == acknowledged || found.number == acknowledged + 1);
}
