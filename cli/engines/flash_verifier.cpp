/*
 * Compares the flash with an image file, either whole at --at or by the regions of a layout. Run
 * loads the image into a copy of the request, gets the flash size and checks that the image fits.
 * It then reads the range and compares it byte by byte. A difference makes the result a failure
 * that names the first address; otherwise a verified line is printed. In both cases the fields
 * carry the address or regions, the length, the CRC-32 and the counts.
 */
#include "cli/engines/flash_verifier.h"

#include <vector>

#include "cli/engines/crc32.h"
#include "cli/engines/flash_access.h"
#include "cli/files/input_error.h"
#include "cli/output/progress.h"

namespace vnxcam {
namespace {

// Each region compared with the flash: the first difference over all, and
// how many bytes differ in each.
Outcome VerifyRegions(const FlashVerify& verify, std::uint32_t size, const std::string& command, CommandEnv& env) {
    const FlashRegions& regions = *verify.regions;
    // Verifying changes nothing, so the refusal message has nothing to add.
    if (auto refused = RegionsBeyond(regions, size, command, "")) return *refused;
    std::vector<ImagePart> parts;
    try {
        // RegionParts reports a bad image or layout by throwing InputError, which becomes a
        // failure here.
        parts = RegionParts(regions, verify.image, verify.file, env.io);
    } catch (const InputError& error) {
        return Failure(command, error.what());
    }
    std::uint64_t total = 0, done = 0;
    for (const ImagePart& part : parts) total += part.bytes.size();
    Difference difference;
    std::string where;
    Json fields = RegionFields(parts);
    {
        Progress progress(env, "verifying", total);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const ImagePart& part = parts[i];
            Bytes read(part.bytes.size());
            const auto length = static_cast<std::uint32_t>(read.size());
            // A read failure stops at once, without the counts.
            if (const auto failed = ReadRange(part.start, length, read.data(), progress, done, env))
                return Failure(command, "reading the flash at " + Address(*failed) + " failed");
            const Difference one = Compare(read.data(), part.bytes.data(), length, part.start);
            fields[i]["differing_bytes"] = one.count;
            // Only the first region that differs, in the order of the included regions, names the
            // first address.
            if (one.first && !difference.first) {
                difference.first = one.first;
                where = " (the first in the region " + regions.Describe(regions.included[i].region) + ")";
            }
            difference.count += one.count;
        }
    }
    // Even a failure carries the layout, the regions and the counts.
    Outcome outcome = difference.first ? Failure(command, FirstDifferenceText(difference) + where) : Outcome{};
    outcome.fields["layout"] = regions.layout;
    outcome.fields["regions"] = fields;
    AddDifference(outcome, difference);
    if (!difference.first)
        env.Print("verified the regions " + regions.Names() + ", " + std::to_string(total) + " bytes\r\n");
    return outcome;
}

}  // namespace

Outcome Run(const FlashVerify& original, const std::string& command, CommandEnv& env) {
    // The request is const, and the image is loaded into it, hence the copy.
    FlashVerify verify = original;
    if (auto loadFailure = LoadImage(verify.file, verify.image, command, env.io)) return *loadFailure;
    Outcome failure;
    const auto size = FlashBytes(command, failure);
    if (!size) return failure;
    if (verify.regions) return VerifyRegions(verify, *size, command, env);
    const auto length = static_cast<std::uint32_t>(verify.image.size());
    // The sum is taken in 64 bits so that it cannot wrap.
    if (static_cast<std::uint64_t>(verify.at) + length > *size)
        return UsageFailure(command, verify.file + ": " + std::to_string(length) + " bytes at " + Address(verify.at) +
                                         " do not fit in the flash of " + std::to_string(*size) + " bytes");
    Bytes read(length);
    if (const auto failed = ReadRange("verifying", verify.at, read, env))
        return Failure(command, "reading the flash at " + Address(*failed) + " failed");
    const Difference difference = Compare(read.data(), verify.image.data(), length, verify.at);
    Outcome outcome = difference.first ? Failure(command, FirstDifferenceText(difference)) : Outcome{};
    outcome.fields["address"] = verify.at;
    outcome.fields["length"] = length;
    outcome.fields["crc32"] = Crc32(verify.image.data(), verify.image.size());
    AddDifference(outcome, difference);
    if (!difference.first)
        env.Print("verified " + std::to_string(length) + " bytes, CRC-32 " + Crc(verify.image) + "\r\n");
    return outcome;
}

}  // namespace vnxcam
