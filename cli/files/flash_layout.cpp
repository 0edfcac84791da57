/*
 * Reads a flash layout of named, inclusive hex regions and picks the regions a write includes.
 * ParseLayout reads one region per line and requires unique names, no overlap and ascending start
 * addresses. IncludeRegions matches each --include word to a region, with an optional file, and
 * sorts the choice by start address. The FlashRegions checks then compare the chosen regions
 * against a region file's size, the image's length, or the flash size.
 */
#include "cli/files/flash_layout.h"

#include <algorithm>
#include <cstdio>

#include "cli/files/numbers.h"
#include "cli/output/printable.h"
#include "cli/files/input_error.h"

namespace vnxcam {
namespace {

// Region addresses are 32-bit, so parsed values above this limit are rejected before they are
// narrowed.
constexpr std::uint64_t kLargestLayoutAddress = 0xFFFFFFFF;

std::string RegionSpan(const Region& region) {
    char text[32];
    std::snprintf(text, sizeof text, "%X:%X", static_cast<unsigned>(region.start), static_cast<unsigned>(region.end));
    return text;
}

std::string_view Trimmed(std::string_view text) {
    // Carriage returns are trimmed along with blanks, so CRLF layouts parse too.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// One region line, "START:END NAME", without its comment.
Region ParseRegion(std::string_view line, int number) {
    const std::size_t blank = line.find_first_of(" \t");
    const std::string_view span = line.substr(0, blank);
    // Everything after the first blank, trimmed, is the name; it must be a single word with no
    // colon.
    const std::string_view name = blank == std::string_view::npos ? std::string_view() : Trimmed(line.substr(blank));
    const std::size_t colon = span.find(':');
    const auto start = ParseHexText(span.substr(0, colon));
    // A span without a colon has no end and is rejected. For example, "0:FFF boot" gives start 0,
    // end 0xFFF and the name boot.
    const auto end = colon == std::string_view::npos ? std::nullopt : ParseHexText(span.substr(colon + 1));
    if (!start || !end || name.empty() || name.find_first_of(" \t:") != std::string_view::npos)
        throw InputError("not a region of the form START:END NAME (hexadecimal, END inclusive): '" +
                         Printable(std::string(line)) + "'");
    if (*start > kLargestLayoutAddress || *end > kLargestLayoutAddress)
        throw InputError("an address above FFFFFFFF: '" + Printable(std::string(line)) + "'");
    Region region{std::string(name), static_cast<std::uint32_t>(*start), static_cast<std::uint32_t>(*end), number};
    // A region with start equal to end is a single byte and is allowed.
    if (region.end < region.start) throw InputError("the region '" + region.name + "' ends before it starts");
    return region;
}

}  // namespace

bool FlashRegions::AllHaveFiles() const {
    // True when no region is included.
    return std::all_of(included.begin(), included.end(), [](const IncludedRegion& one) { return !one.file.empty(); });
}

std::string FlashRegions::Describe(const Region& region) const {
    // This prints, for example, "'boot' (layout.txt:3, 0:FFF)".
    return "'" + region.name + "' (" + layout + ":" + std::to_string(region.line) + ", " + RegionSpan(region) + ")";
}

std::string FlashRegions::Names() const {
    std::string names;
    for (const IncludedRegion& one : included) names += (names.empty() ? "" : ", ") + one.region.name;
    return names;
}

void FlashRegions::CheckRegionFile(const IncludedRegion& one, std::size_t bytes) const {
    // A region file must hold exactly the region's length, no more and no less.
    if (bytes == one.region.Length()) return;
    throw InputError("--include " + Printable(one.region.name + ":" + one.file) + ": " + Printable(one.file) +
                     " holds " + std::to_string(bytes) + " bytes, not the " + std::to_string(one.region.Length()) +
                     " of the region " + Describe(one.region));
}

void FlashRegions::CheckImageReaches(const std::string& image, std::size_t bytes) const {
    for (const IncludedRegion& one : included) {
        // Only regions taken from the image are checked. Since end is inclusive, a region ending
        // at 0xFFF needs an image of at least 0x1000 bytes.
        if (!one.file.empty() || one.region.end < bytes) continue;
        throw InputError(Printable(image) + ": holds " + std::to_string(bytes) + " bytes, too few for the region " +
                         Describe(one.region));
    }
}

void FlashRegions::CheckFits(std::uint32_t size) const {
    for (const IncludedRegion& one : included) {
        if (one.region.end < size) continue;
        throw InputError(layout + ":" + std::to_string(one.region.line) + ": the region '" + one.region.name + "' (" +
                         RegionSpan(one.region) + ") lies beyond the flash of " + std::to_string(size) + " bytes");
    }
}

std::vector<Region> ParseLayout(const std::string& file, std::string_view text) {
    std::vector<Region> regions;
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A # anywhere starts a comment. Numbering counts blank and comment lines, so messages
        // point at the file's real lines.
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const std::string where = file + ":" + std::to_string(number) + ": ";
        try {
            Region region = ParseRegion(line, number);
            for (const Region& earlier : regions) {
                const std::string of = " of line " + std::to_string(earlier.line);
                if (earlier.name == region.name)
                    throw InputError("the name '" + region.name + "' is given twice (line " +
                                     std::to_string(earlier.line) + ")");
                // The check treats both ends as inclusive, so 0:FFF and FFF:1FFF overlap. Names
                // and overlaps are checked against every earlier region before the order check.
                if (region.start <= earlier.end && earlier.start <= region.end)
                    throw InputError("the region '" + region.name + "' (" + RegionSpan(region) + ") overlaps '" +
                                     earlier.name + "' (" + RegionSpan(earlier) + ")" + of);
            }
            // Combined with the overlap check, this keeps the regions in strictly rising, disjoint
            // order.
            if (!regions.empty() && region.start < regions.back().start)
                throw InputError("the region '" + region.name + "' (" + RegionSpan(region) + ") comes before '" +
                                 regions.back().name + "' of line " + std::to_string(regions.back().line) +
                                 ": the regions stand in address order");
            regions.push_back(std::move(region));
        } catch (const InputError& error) {
            // Every error of a line gets its file and line number in front.
            throw InputError(where + error.what());
        }
    }
    if (regions.empty()) throw InputError(file + ": holds no regions");
    return regions;
}

FlashRegions IncludeRegions(const std::string& layout, const std::vector<Region>& regions,
                            const std::vector<std::string>& include) {
    FlashRegions chosen;
    chosen.layout = layout;
    for (const std::string& word : include) {
        const std::size_t colon = word.find(':');
        const std::string name = word.substr(0, colon);
        // A word without a colon has no file, which means the region comes from the image (see
        // CheckImageReaches).
        const std::string file = colon == std::string::npos ? "" : word.substr(colon + 1);
        const auto found =
            std::find_if(regions.begin(), regions.end(), [&](const Region& region) { return region.name == name; });
        // An unknown name is reported with the full list of region names.
        if (found == regions.end()) {
            std::string names;
            for (const Region& region : regions) names += (names.empty() ? "" : ", ") + region.name;
            throw InputError("--include: " + layout + " holds no region '" + Printable(name) + "' (its regions: " +
                             names + ")");
        }
        // "NAME:" with nothing after the colon is rejected rather than read as taking the region
        // from the image.
        if (colon != std::string::npos && file.empty())
            throw InputError("--include: " + Printable(word) + " names no file after the colon");
        for (const IncludedRegion& earlier : chosen.included)
            if (earlier.region.name == name) throw InputError("--include: '" + name + "' is given twice");
        chosen.included.push_back({*found, file});
    }
    // Names are unique and regions disjoint, so every included region has a distinct start and the
    // order is fully determined.
    std::sort(chosen.included.begin(), chosen.included.end(),
              [](const IncludedRegion& a, const IncludedRegion& b) { return a.region.start < b.region.start; });
    return chosen;
}

}  // namespace vnxcam
