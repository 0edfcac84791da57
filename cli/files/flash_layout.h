// A layout file: the flash's regions, one a line, "START:END NAME" in
// hexadecimal with END inclusive, blank lines and # comments allowed; and
// the regions that a flash command includes, each from the command's image
// or from a file of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vnxcam {

struct Region {
    std::string name;
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // inclusive
    int line = 0;           // in the layout file, from 1

    std::uint32_t Length() const { return end - start + 1; }
};

struct IncludedRegion {
    Region region;
    std::string file;  // its own file, empty when it is the image's part
};

struct FlashRegions {
    std::string layout;  // the layout file's name, for messages
    std::vector<IncludedRegion> included;  // in address order

    bool AllHaveFiles() const;
    // "'cal' (layout.txt:3, 1000:1FFF)": a region as messages name it.
    std::string Describe(const Region& region) const;
    // "fw, cal": the names, in address order.
    std::string Names() const;

    // InputErrors: a region's own file of another size than the region,
    // and an image of image bytes that does not reach a region it gives.
    void CheckRegionFile(const IncludedRegion& included, std::size_t bytes) const;
    void CheckImageReaches(const std::string& image, std::size_t bytes) const;
    // An InputError when a region lies beyond a flash of size bytes.
    void CheckFits(std::uint32_t size) const;
};

// The regions of a layout file's text, in address order; an InputError
// names the line ("layout.txt:3: ...") of a malformed line, a region out of
// order or overlapping another, a name given twice, and a file without
// regions.
std::vector<Region> ParseLayout(const std::string& file, std::string_view text);

// The regions that --include words (NAME or NAME:FILE) name, in address
// order; an InputError for an unknown name or one given twice.
FlashRegions IncludeRegions(const std::string& layout, const std::vector<Region>& regions,
                            const std::vector<std::string>& include);

}  // namespace vnxcam
