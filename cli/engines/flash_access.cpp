/*
 * Helpers the flash commands share. They read a range from the library in the calls ReadCalls
 * plans while a progress line advances. They compare bytes and gather each region's bytes from the
 * image or its own file. They also turn problems into Outcome failures: a region beyond the flash
 * becomes a usage failure, while an unreadable image or a bad flash size becomes a plain failure.
 */
#include "cli/engines/flash_access.h"

#include <algorithm>

#include "cli/camera/camera.h"
#include "cli/engines/crc32.h"
#include "cli/files/input_error.h"
#include "cli/files/input_file.h"
#include "cli/output/hex.h"

namespace vnxcam {

// Uppercase hex with no padding, e.g. 7936 gives 0x1F00.
std::string Address(std::uint32_t address) { return Hex("0x%X", address); }

// Always eight uppercase digits, zero padded.
std::string Crc(const Bytes& bytes) { return Hex("%08X", Crc32(bytes.data(), bytes.size())); }

Outcome UsageFailure(const std::string& command, const std::string& what) {
    Outcome outcome = Failure(command, what);
    outcome.usage = true;
    return outcome;
}

std::optional<std::uint32_t> ReadRange(std::uint32_t at, std::uint32_t length, std::uint8_t* out, Progress& progress,
                                       std::uint64_t& done, const CommandEnv& env) {
    // One stack buffer of the library's read size serves every call; its bytes are copied out at
    // the call's offset from at.
    std::uint8_t buffer[camera::kFlashReadBuffer];
    for (const Span& call : ReadCalls(at, length)) {
        // Checked before each call, so an interrupt stops between library reads.
        env.StopIfInterrupted();
        if (!camera::ReadFlash(call.start, static_cast<std::int32_t>(call.length), buffer)) return call.start;
        std::copy(buffer, buffer + call.length, out + (call.start - at));
        // done is cumulative and owned by the caller, so several ranges can advance one progress
        // line.
        done += call.length;
        progress.Advance(done);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ReadRange(const std::string& step, std::uint32_t at, Bytes& out, const CommandEnv& env) {
    Progress progress(env, step, out.size());
    std::uint64_t done = 0;
    return ReadRange(at, static_cast<std::uint32_t>(out.size()), out.data(), progress, done, env);
}

Difference Compare(const std::uint8_t* a, const std::uint8_t* b, std::size_t length, std::uint32_t at) {
    Difference difference;
    for (std::size_t i = 0; i < length; ++i) {
        if (a[i] == b[i]) continue;
        // E.g. a = 01 02 03 and b = 01 09 08 at 0x100 give first 0x101 and count 2; equal bytes
        // leave first empty and count 0.
        if (!difference.first) difference.first = at + static_cast<std::uint32_t>(i);
        ++difference.count;
    }
    return difference;
}

void AddDifference(Outcome& outcome, const Difference& difference) {
    // first_difference is null when the bytes match.
    outcome.fields["first_difference"] = difference.first ? Json(*difference.first) : Json(nullptr);
    outcome.fields["differing_bytes"] = difference.count;
}

std::string FirstDifferenceText(const Difference& difference) {
    // It dereferences first, so it is only for a Difference with at least one differing byte.
    return "first difference at " + Address(*difference.first) + ", " + std::to_string(difference.count) +
           " differing " + (difference.count == 1 ? "byte" : "bytes");
}

Json RegionFields(const std::vector<ImagePart>& parts) {
    Json list = Json::array();
    for (const ImagePart& part : parts)
        list.push_back({{"name", part.name},
                        {"address", part.start},
                        {"length", part.bytes.size()},
                        {"crc32", Crc32(part.bytes.data(), part.bytes.size())}});
    return list;
}

std::vector<ImagePart> RegionParts(const FlashRegions& regions, const Bytes& image, const std::string& imageFile,
                                   Io& io) {
    // Checked first, so a short image fails before any region file is read.
    if (!imageFile.empty()) regions.CheckImageReaches(imageFile, image.size());
    std::vector<ImagePart> parts;
    for (const IncludedRegion& one : regions.included) {
        ImagePart part{one.region.name, one.region.start, {}};
        if (one.file.empty()) {
            // end is inclusive, hence end + 1.
            part.bytes.assign(image.begin() + one.region.start, image.begin() + one.region.end + 1);
        } else {
            part.bytes = ReadImage(one.file, io);
            // A region's own file is read when the line runs, and its size is checked against the
            // region then.
            regions.CheckRegionFile(one, part.bytes.size());
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

std::optional<Outcome> RegionsBeyond(const FlashRegions& regions, std::uint32_t size, const std::string& command,
                                     const std::string& consequence) {
    try {
        regions.CheckFits(size);
    } catch (const InputError& error) {
        return UsageFailure(command, error.what() + consequence);
    }
    return std::nullopt;
}

std::optional<Outcome> LoadImage(const std::string& file, Bytes& image, const std::string& command, Io& io) {
    try {
        // An empty name or - leaves image untouched, keeping whatever the caller put there.
        if (!file.empty() && file != "-") image = ReadImage(file, io);
    } catch (const InputError& error) {
        return Failure(command, error.what());
    }
    return std::nullopt;
}

std::optional<std::uint32_t> FlashBytes(const std::string& command, Outcome& failure) {
    const std::int32_t size = camera::FlashSize();
    // A size of zero or less fills failure and returns nothing.
    if (size > 0) return static_cast<std::uint32_t>(size);
    failure = Failure(command, "the library reports a flash size of " + std::to_string(size));
    return std::nullopt;
}

}  // namespace vnxcam
