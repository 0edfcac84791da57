/*
 * Builds the plan of a flash write from the flash's old bytes and the parts to write. PlanWrite
 * copies the parts over the old bytes, counts the changed bytes of each part, finds the bytes that
 * need a bit set, decides on the erase, picks the blocks to write and measures what stays outside
 * the parts. Only then does Steps turn the plan into the ordered library calls, because it reads
 * the plan's erase, blocks and merged bytes. ReadCalls splits every read to the library's limit.
 * StepsOf and BytesOf then filter and sum those calls.
 */
#include "cli/engines/flash_plan.h"

#include <algorithm>
#include <iterator>

#include "device/functions.h"

namespace vnxcam {
namespace {

// The bytes of merged that set a bit of old, which a write cannot do
// without an erase.
Difference BitsToSet(const Bytes& old, const Bytes& merged) {
    Difference setting;
    for (std::size_t i = 0; i < old.size(); ++i) {
        // A bit that is 1 in merged but 0 in old makes this nonzero. For example, old 0x0F and
        // merged 0x1F give 0x10, so this byte is counted.
        if ((merged[i] & ~old[i]) == 0) continue;
        // The loop goes up through the addresses, so first keeps the lowest one. It is optional so
        // that a byte at address 0 still counts as found.
        if (!setting.first) setting.first = static_cast<std::uint32_t>(i);
        ++setting.count;
    }
    return setting;
}

// The flash outside the parts, which stand in address order.
std::vector<Span> Outside(const std::vector<ImagePart>& parts, std::uint32_t size) {
    std::vector<ImagePart const*> ordered;
    for (const ImagePart& part : parts) ordered.push_back(&part);
    // Sorting pointers leaves the caller's parts in their own order.
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->start < b->start; });
    std::vector<Span> outside;
    std::uint32_t from = 0;
    for (const ImagePart* part : ordered) {
        if (part->start > from) outside.push_back({from, part->start - from});
        // The max keeps from from moving back over overlapping or nested parts. For example, a
        // part 0..0x100 followed by a part 0x40..0x50 leaves from at 0x100.
        from = std::max<std::uint32_t>(from, part->start + static_cast<std::uint32_t>(part->bytes.size()));
    }
    if (from < size) outside.push_back({from, size - from});
    return outside;
}

std::uint32_t BlockLength(std::uint32_t start, std::uint32_t block, std::uint32_t size) {
    // The last block is shorter when size is not a multiple of block. For example, size 100, block
    // 64 and start 64 give 36.
    return std::min(block, size - start);
}

// The blocks as runs of adjacent ones, so that reading them back takes as
// few calls as the read buffer allows.
std::vector<Span> Runs(const std::vector<std::uint32_t>& blocks, std::uint32_t block, std::uint32_t size) {
    std::vector<Span> runs;
    for (std::uint32_t start : blocks) {
        const std::uint32_t length = BlockLength(start, block, size);
        // PlanWrite lists the blocks in ascending order, so adjacent ones join. For example,
        // blocks 0, 64 and 192 of 64 bytes give the runs {0,128} and {192,64}.
        if (!runs.empty() && runs.back().start + runs.back().length == start) {
            runs.back().length += length;
        } else {
            runs.push_back({start, length});
        }
    }
    return runs;
}

// The library calls of a write that follows plan: the backup reads the whole
// flash first; an erase is read back whole, else the blocks written are
// read back as runs.
std::vector<FlashStep> Steps(const WritePlan& plan, std::uint32_t block, bool verify) {
    using Kind = FlashStep::Kind;
    const auto size = static_cast<std::uint32_t>(plan.merged.size());
    std::vector<FlashStep> steps{{Kind::Size}};
    const auto reads = [&](Kind kind, std::uint32_t at, std::uint32_t length) {
        for (const Span& call : ReadCalls(at, length)) steps.push_back({kind, call.start, call.length});
    };
    reads(Kind::BackupRead, 0, size);
    steps.push_back({Kind::ProtectOff});
    if (plan.erase) steps.push_back({Kind::Erase});
    for (std::uint32_t start : plan.blocks) steps.push_back({Kind::Write, start, BlockLength(start, block, size)});
    // After an erase, the blocks left unwritten hold only FF in merged, so reading the whole flash
    // back also checks that they were erased.
    if (verify && plan.erase) reads(Kind::VerifyRead, 0, size);
    if (verify && !plan.erase)
        for (const Span& run : Runs(plan.blocks, block, size)) reads(Kind::VerifyRead, run.start, run.length);
    // Protection on is always the last call, after the verify reads too.
    steps.push_back({Kind::ProtectOn});
    return steps;
}

}  // namespace

WritePlan PlanWrite(const Bytes& old, const std::vector<ImagePart>& parts, EraseMode erase, std::uint32_t block,
                    bool verify) {
    WritePlan plan;
    // The copy keeps the old values everywhere the parts do not cover. std::copy below does no
    // bounds check, so each part must fit inside old.
    plan.merged = old;
    for (const ImagePart& part : parts) {
        std::copy(part.bytes.begin(), part.bytes.end(), plan.merged.begin() + part.start);
        PartChange change{part.name, part.start, static_cast<std::uint32_t>(part.bytes.size()), 0};
        for (std::size_t i = 0; i < part.bytes.size(); ++i) change.changed += part.bytes[i] != old[part.start + i];
        plan.parts.push_back(change);
    }
    plan.bitsToSet = BitsToSet(old, plan.merged);
    // Never does not erase here even when bits must be set; the caller refuses the write in that
    // case.
    plan.erase = erase == EraseMode::Always || (erase == EraseMode::Auto && plan.bitsToSet.first);
    const auto size = static_cast<std::uint32_t>(plan.merged.size());
    std::vector<bool> written(size, false);
    for (std::uint32_t start = 0; start < size; start += block) {
        const std::uint32_t end = std::min(size, start + block);
        const auto first = plan.merged.begin() + start, last = plan.merged.begin() + end;
        // After an erase the flash already holds FF, so a block needs a write only if it holds
        // some other byte. Without an erase, a block is written only if it differs from the old
        // bytes.
        const bool needed = plan.erase ? std::any_of(first, last, [](std::uint8_t b) { return b != 0xFF; })
                                       : !std::equal(first, last, old.begin() + start);
        if (!needed) continue;
        plan.blocks.push_back(start);
        std::fill(written.begin() + start, written.begin() + end, true);
    }
    plan.kept = Outside(parts, size);
    for (const Span& span : plan.kept) {
        plan.keptBytes += span.length;
        if (!plan.erase) continue;
        // A kept byte counts as written back only if it lies in a written block and was not FF,
        // since the erase alone restores FF.
        for (std::uint32_t at = span.start; at < span.start + span.length; ++at)
            plan.rewritten += written[at] && old[at] != 0xFF;
    }
    plan.steps = Steps(plan, block, verify);
    return plan;
}

std::vector<FlashStep> WritePlan::StepsOf(FlashStep::Kind kind) const {
    std::vector<FlashStep> those;
    std::copy_if(steps.begin(), steps.end(), std::back_inserter(those),
                 [kind](const FlashStep& step) { return step.kind == kind; });
    return those;
}

std::uint64_t WritePlan::BytesOf(FlashStep::Kind kind) const {
    std::uint64_t bytes = 0;
    for (const FlashStep& step : StepsOf(kind)) bytes += step.length;
    return bytes;
}

// A length of 0 gives no calls. A length of two and a half times kMost gives three calls, the last
// of them half a call long.
std::vector<Span> ReadCalls(std::uint32_t at, std::uint32_t length) {
    constexpr auto kMost = static_cast<std::uint32_t>(vnx::kFlashCallBytes);
    std::vector<Span> calls;
    for (std::uint32_t offset = 0; offset < length; offset += kMost)
        calls.push_back({at + offset, std::min(kMost, length - offset)});
    return calls;
}

}  // namespace vnxcam
