/*
 * Runs the flash read, write, erase and verify commands against the camera library. Each command
 * asks the library for the flash size, reads through ReadRange in buffer-sized calls, compares
 * with Compare, and reports through Outcome fields plus a printed summary. A request covers either
 * one image at --at or a set of included regions, whose bytes come from the image or from their
 * own files. A write goes through FlashWriter: one full read feeds both the plan and a backup that
 * is read back and checked. Then it switches protection off, erases if planned, writes the blocks,
 * optionally verifies, and switches protection on again. Along the way it tracks what the module
 * holds, so failure and interrupt messages can state it and name the restore command.
 */
#include "cli/engines/flash.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <vector>

#include "cli/camera/call_watch.h"
#include "cli/camera/camera.h"
#include "cli/engines/crc32.h"
#include "cli/engines/flash_plan.h"
#include "cli/output/hex.h"
#include "cli/output/interrupted.h"
#include "cli/files/input_file.h"
#include "cli/files/new_file.h"
#include "cli/output/printable.h"
#include "cli/output/progress.h"
#include "cli/files/input_error.h"
#include "os/paths.h"

namespace vnxcam {
namespace {

// Addresses print in upper-case hex with a 0x prefix and no padding; for example, 4096 prints as
// 0x1000.
std::string Address(std::uint32_t address) { return Hex("0x%X", address); }

// The CRC-32 prints as eight zero-padded upper-case hex digits, so a CRC of 0x1F prints as
// 0000001F.
std::string Crc(const Bytes& bytes) { return Hex("%08X", Crc32(bytes.data(), bytes.size())); }

// This is a Failure with usage set; it is used where the addresses or lengths asked for do not fit
// the flash.
Outcome UsageFailure(const std::string& command, const std::string& what) {
    Outcome outcome = Failure(command, what);
    outcome.usage = true;
    return outcome;
}

// Reads length bytes from at on into out, in calls of at most the library's
// read buffer; gives the address of the call that failed.
std::optional<std::uint32_t> ReadRange(std::uint32_t at, std::uint32_t length, std::uint8_t* out, Progress& progress,
                                       std::uint64_t& done, const CommandEnv& env) {
    // One stack buffer of the library's read size is reused for every call, and each chunk is
    // copied out to out + offset.
    std::uint8_t buffer[camera::kFlashReadBuffer];
    for (std::uint32_t offset = 0; offset < length;) {
        // The interrupt check runs before each read call, so an interrupt lands between library
        // reads.
        env.StopIfInterrupted();
        // Each call asks for at most the buffer size, and the last call gets the remainder. With a
        // buffer of N bytes, a length of 2N+5 takes calls of N, N and 5.
        const auto count =
            static_cast<std::int32_t>(std::min<std::uint32_t>(camera::kFlashReadBuffer, length - offset));
        // On a failed call the function returns at once with that call's address; bytes copied
        // before it stay in out.
        if (!camera::ReadFlash(at + offset, count, buffer)) return at + offset;
        std::copy(buffer, buffer + count, out + offset);
        offset += static_cast<std::uint32_t>(count);
        // done is passed in rather than reset here, so several ranges can feed one progress bar,
        // as the regions read, the region verify and the verify of runs do.
        done += static_cast<std::uint64_t>(count);
        progress.Advance(done);
    }
    return std::nullopt;
}

// This form fills all of out from at, with its own progress named by step and its own counter.
std::optional<std::uint32_t> ReadRange(const std::string& step, std::uint32_t at, Bytes& out, const CommandEnv& env) {
    Progress progress(env, step, out.size());
    std::uint64_t done = 0;
    return ReadRange(at, static_cast<std::uint32_t>(out.size()), out.data(), progress, done, env);
}

// Counts the bytes that differ between a and b; first is the flash address of the earliest one,
// found by adding at. With at 0x100 and differences at i 3 and 7, first is 0x103 and count is 2.
// An empty first means the ranges match.
Difference Compare(const std::uint8_t* a, const std::uint8_t* b, std::size_t length, std::uint32_t at) {
    Difference difference;
    for (std::size_t i = 0; i < length; ++i) {
        if (a[i] == b[i]) continue;
        if (!difference.first) difference.first = at + static_cast<std::uint32_t>(i);
        ++difference.count;
    }
    return difference;
}

void AddDifference(Outcome& outcome, const Difference& difference) {
    // JSON null marks no difference; the count is written in either case.
    outcome.fields["first_difference"] = difference.first ? Json(*difference.first) : Json(nullptr);
    outcome.fields["differing_bytes"] = difference.count;
}

// Called only when first is set; it gives for example "first difference at 0x103, 2 differing
// bytes".
std::string FirstDifferenceText(const Difference& difference) {
    return "first difference at " + Address(*difference.first) + ", " + std::to_string(difference.count) +
           " differing " + (difference.count == 1 ? "byte" : "bytes");
}

// A backup: written through a temporary, read back and compared, and only
// then given its name, which nothing may hold by then.
bool SaveChecked(const std::string& path, const Bytes& bytes, std::string& problem, const CommandEnv& env) {
    // Each step reports into problem and ends the chain at the first failure; Close must succeed
    // before the file is read back.
    auto file = NewFile::Create(path, problem);
    if (!file || !file->Write(bytes.data(), bytes.size(), problem) || !file->Close(problem)) return false;
    // The interrupt check comes once the file is closed, before the read-back and before Commit
    // gives the name.
    env.StopIfInterrupted();
    if (!file->ReadsBackAs(bytes)) {
        problem = path + " did not read back as written, so it was not kept";
        return false;
    }
    // Commit's result is the function's result, so the name is given only after the read-back
    // matched.
    return file->Commit(NewFile::Existing::Keep, problem);
}

// The command line that writes a backup back into the device it came from.
std::string RestoreCommand(const std::string& backup, std::optional<std::uint16_t> device) {
    // The path is wrapped in double quotes when it holds a space, tab, quote or shell character.
    // For example, "my backup.bin" on device 2 gives: vnxcam --device 2 flash write "my
    // backup.bin" --yes. Without a device, the --device part is left out.
    const bool quote = backup.find_first_of(" \t'\"&;|<>()$`") != std::string::npos;
    return std::string("vnxcam ") + (device ? "--device " + std::to_string(*device) + " " : "") + "flash write " +
           (quote ? "\"" + backup + "\"" : backup) + " --yes";
}

// This is appended to failure and interrupt messages once a backup exists, so the user is told how
// to restore.
std::string BackupText(const std::string& backup, std::optional<std::uint16_t> device) {
    return "the backup is " + backup + " (" + RestoreCommand(backup, device) + " restores it)";
}

// The name is relative and built from the device number, or x without one, plus the local time as
// year, month, day, hour, minute and second.
std::string DefaultBackup(std::optional<std::uint16_t> device) {
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    const std::string stem = "vnxcam-dev" + (device ? std::to_string(*device) : std::string("x")) + "-" + stamp;
    std::string name = stem + ".bin";
    // Probes for a free name: if the plain .bin exists it tries -2.bin, then -3.bin, and so on.
    for (int n = 2; os::FileExists(name); ++n) name = stem + "-" + std::to_string(n) + ".bin";
    return name;
}

// Counts read calls for a number of bytes, rounding up: with a buffer of N bytes, N+1 bytes need 2
// calls and 0 bytes need none.
std::uint64_t ReadCalls(std::uint64_t bytes) {
    return (bytes + camera::kFlashReadBuffer - 1) / camera::kFlashReadBuffer;
}

// The regions' fields of --json: name, address, length and CRC-32 each.
Json RegionFields(const std::vector<ImagePart>& parts) {
    // Adds one object per part, in part order; the CRC covers the part's bytes as they are to be
    // written or compared.
    Json list = Json::array();
    for (const ImagePart& part : parts)
        list.push_back({{"name", part.name},
                        {"address", part.start},
                        {"length", part.bytes.size()},
                        {"crc32", Crc32(part.bytes.data(), part.bytes.size())}});
    return list;
}

// What the module holds after a failure from the protection switch on.
enum class Held { AsBefore, PartlyErased, Erased, PartlyWritten, Written, Verified, Differs };

// Carries one flash write from the size check to the last protection switch. m_held, m_writtenUpTo
// and m_failedBlock track the progress, so each failure and interrupt message can say what the
// module holds.
class FlashWriter {
public:
    // parts: what to write, the image at --at or the regions.
    FlashWriter(const FlashWrite& write, std::vector<ImagePart> parts, const std::string& command, CommandEnv& env)
        : m_write(write), m_parts(std::move(parts)), m_command(command), m_env(env) {}

    // The order is: size, fit check, one full read of the flash, plan, then either the dry-run
    // report or the backup and the change. The full read serves both the plan and the backup.
    // Every refusal before Change says that nothing changed.
    Outcome Run() {
        Outcome failure;
        const auto size = FlashBytes(m_command, failure);
        if (!size) return failure;
        if (auto refused = Beyond(*size)) return UsageFailure(m_command, *refused + "; nothing changed");
        m_old.resize(*size);
        if (const auto failed = ReadRange("backing up", 0, m_old, m_env))
            return Failure(m_command, "reading the flash at " + Address(*failed) + " failed; nothing changed");
        const WritePlan plan = PlanWrite(m_old, m_parts, m_write.erase, m_write.block);
        // Without an erase, bits can only be cleared. So with --erase never, any byte needing a
        // bit set refuses the write; with other modes nothing is counted here.
        const Difference setting = m_write.erase == EraseMode::Never ? plan.bitsToSet : Difference{};
        if (m_write.dryRun) {
            Outcome outcome = DryRun(plan, *size);
            // A dry run still prints its plan, and the refusal carries its fields.
            return setting.first ? NoEraseFailure(setting, outcome) : outcome;
        }
        // This refusal comes before the backup is written, so no backup file is made.
        if (setting.first) return NoEraseFailure(setting, Summary());
        m_backup = m_write.backup ? ExpandDevice(*m_write.backup, m_env.device) : DefaultBackup(m_env.device);
        std::string problem;
        if (!SaveChecked(m_backup, m_old, problem, m_env))
            return Failure(m_command, "backup: " + problem + "; nothing changed");
        // Only after the backup is saved and checked does anything touch the module.
        return Change(plan);
    }

private:
    // m_write and m_command are references, so the request and the command must outlive the
    // writer, as the loaded copy in Run does.
    const FlashWrite& m_write;
    const std::vector<ImagePart> m_parts;
    const std::string& m_command;
    CommandEnv& m_env;
    // Holds the whole flash as read before any change; it is the input to the plan and the content
    // of the backup.
    Bytes m_old;
    std::string m_backup;
    // Moves from AsBefore to Erased, PartlyWritten, Written and Verified. It becomes PartlyErased
    // when the erase fails and Differs when the verify finds a difference.
    Held m_held = Held::AsBefore;
    std::uint32_t m_writtenUpTo = 0;  // where the blocks written end
    // A block whose write failed: the library may have written part of it.
    std::optional<std::uint32_t> m_failedBlock;

    // Adds the failed block to the state. After earlier writes this reads ", and the block at 0x40
    // may be partly written"; otherwise it reads for example "the module is erased but the block
    // at 0x0 may be partly written".
    std::string HeldText() const {
        const std::string held = HeldBeforeTheBlock();
        if (!m_failedBlock) return held;
        return held + (m_held == Held::PartlyWritten ? ", and the block at " : " but the block at ") +
               Address(*m_failedBlock) + " may be partly written";
    }

    std::string HeldBeforeTheBlock() const {
        switch (m_held) {
            case Held::AsBefore: return "the module holds what it held before";
            case Held::PartlyErased: return "the module may be partly erased";
            case Held::Erased: return "the module is erased";
            // m_writtenUpTo is set to a block's start before its write and to its end after. So
            // this is where the last good write ended, or where the failing block began.
            case Held::PartlyWritten: return "the module is partly written, up to " + Address(m_writtenUpTo);
            case Held::Written: return "the module is written and unverified";
            case Held::Verified: return "the module holds the new image, verified";
            case Held::Differs: return "the module is written but differs from the image";
        }
        // Reached only for a value outside the enum.
        return {};
    }

    // What does not fit in a flash of size bytes, if anything.
    std::optional<std::string> Beyond(std::uint32_t size) const {
        if (m_write.regions) {
            try {
                // Regions check themselves and throw InputError, whose text becomes the refusal.
                m_write.regions->CheckFits(size);
            } catch (const InputError& error) {
                return std::string(error.what());
            }
            return std::nullopt;
        }
        const auto length = static_cast<std::uint64_t>(m_write.image.size());
        // The sum is 64-bit, so an --at near the top of the 32-bit range cannot wrap past the
        // check; 0xFFFFFF00 plus 0x200 bytes gives 0x100000100, which is above any 32-bit size.
        if (m_write.at + length <= size) return std::nullopt;
        return m_write.file + ": " + std::to_string(length) + " bytes at " + Address(m_write.at) +
               " do not fit in the flash of " + std::to_string(size) + " bytes";
    }

    // Per region what changes and what is kept, for the dry run.
    std::string RegionText(const WritePlan& plan) const {
        std::string text;
        // plan.parts is indexed like regions->included, so part i describes the i-th included
        // region.
        for (std::size_t i = 0; i < plan.parts.size(); ++i) {
            const PartChange& part = plan.parts[i];
            const IncludedRegion& one = m_write.regions->included[i];
            text += "Region " + m_write.regions->Describe(one.region) + " from " +
                    Printable(one.file.empty() ? m_write.file : one.file) + ": " + std::to_string(part.changed) +
                    " of " + std::to_string(part.length) + " bytes change\r\n";
        }
        std::string spans;
        // Kept spans print as inclusive hex ranges: a span at 0x1000 of 0x800 bytes prints as
        // 1000:17FF.
        for (const Span& span : plan.kept)
            spans += (spans.empty() ? "" : ", ") + Hex("%X", span.start) + ":" + Hex("%X", span.start + span.length - 1);
        text += "Kept: " + (spans.empty() ? std::string("nothing") : spans) + " (" + std::to_string(plan.keptBytes) +
                " bytes), " +
                (plan.erase ? "erased and " + std::to_string(plan.rewritten) + " bytes that are not FF written back"
                            : "untouched") +
                "\r\n";
        return text;
    }

    // Estimates the library calls from the plan alone, without making any of them.
    Outcome DryRun(const WritePlan& plan, std::uint32_t size) {
        std::uint64_t written = 0, verifyCalls = 0;
        // Blocks are grouped into runs of adjacent blocks; written sums their lengths, and the
        // verify estimate reads each run separately, as Verify does.
        for (const Span& run : Runs(plan.blocks, m_write.block, size)) {
            written += run.length;
            verifyCalls += ReadCalls(run.length);
        }
        // After an erase, Verify reads the whole flash, so the estimate is replaced by reads of
        // the full size.
        if (plan.erase) verifyCalls = ReadCalls(size);
        if (!m_write.verify) verifyCalls = 0;
        const std::uint64_t backupCalls = ReadCalls(size);
        // The count is 1 size call, the backup reads, 2 protection switches, an optional erase,
        // one write per block, and the verify reads. For example, 4 backup reads, an erase, 10
        // blocks and 4 verify reads give 1+4+2+1+10+4 = 22.
        const std::uint64_t calls = 1 + backupCalls + 2 + (plan.erase ? 1 : 0) + plan.blocks.size() + verifyCalls;
        m_env.Print(
            (m_write.regions ? RegionText(plan) : "") + "Erase: " + std::string(plan.erase ? "yes" : "no") +
            "\r\nTo write: " + WriteText(plan, written) +
            "\r\nLibrary calls: " + std::to_string(calls) + " (1 size, " +
            std::to_string(backupCalls) + " backup reads, protection off and on, " + (plan.erase ? "1 erase, " : "") +
            std::to_string(plan.blocks.size()) + " writes, " + std::to_string(verifyCalls) + " verify reads)\r\n");
        Outcome outcome = Summary();
        outcome.fields["erase"] = plan.erase;
        outcome.fields["blocks"] = plan.blocks.size();
        outcome.fields["calls"] = calls;
        outcome.fields["bytes_to_write"] = written;
        if (!m_write.regions) return outcome;
        // Adds changed to each region object that Summary put in regions, in the same order as
        // plan.parts.
        for (std::size_t i = 0; i < plan.parts.size(); ++i) outcome.fields["regions"][i]["changed"] = plan.parts[i].changed;
        outcome.fields["kept_bytes"] = plan.keptBytes;
        outcome.fields["kept_written_back"] = plan.rewritten;
        return outcome;
    }

    // "640 bytes in 10 blocks of 64 bytes", or "nothing".
    std::string WriteText(const WritePlan& plan, std::uint64_t written) const {
        if (plan.blocks.empty()) return "nothing";
        // The singular is used only for exactly 1, so "1 block" but "0 blocks" and "2 blocks".
        const auto count = [](std::uint64_t n, const char* one, const char* many) {
            return std::to_string(n) + " " + (n == 1 ? one : many);
        };
        return count(written, "byte", "bytes") + " in " + count(plan.blocks.size(), "block", "blocks") + " of " +
               count(m_write.block, "byte", "bytes");
    }

    // Called only with setting.first set. The message names the count and the first such byte, for
    // example "3 bytes must set a bit, the first at 0x20".
    Outcome NoEraseFailure(const Difference& setting, const Outcome& plan) const {
        Outcome outcome =
            Failure(m_command, "--erase never, but " + std::to_string(setting.count) + " " +
                                   (setting.count == 1 ? "byte" : "bytes") + " must set a bit, the first at " +
                                   Address(*setting.first) + " (only an erase sets bits); nothing changed");
        // Keeps the dry run's or the summary's fields, so a refused request still reports what it
        // would have done.
        outcome.fields = plan.fields;
        return outcome;
    }

    // Builds the fields that describe what is written, shared by success, failure and the dry run:
    // the layout and regions, or the single image's address, length and CRC.
    Outcome Summary() const {
        Outcome outcome;
        if (m_write.regions) {
            outcome.fields["layout"] = m_write.regions->layout;
            outcome.fields["regions"] = RegionFields(m_parts);
            return outcome;
        }
        outcome.fields["address"] = m_write.at;
        outcome.fields["length"] = m_write.image.size();
        outcome.fields["crc32"] = Crc32(m_write.image.data(), m_write.image.size());
        return outcome;
    }

    // What was written, as the success line says it.
    std::string WrittenText() const {
        // For a single image, this names the file, the image length, --at and the CRC of the whole
        // image.
        if (!m_write.regions)
            return Printable(m_write.file) + ": " + std::to_string(m_write.image.size()) + " bytes at " +
                   Address(m_write.at) + ", CRC-32 " + Crc(m_write.image);
        std::string text;
        for (const ImagePart& part : m_parts)
            text += (text.empty() ? "" : ", ") + part.name + " (" + std::to_string(part.bytes.size()) + " bytes at " +
                    Address(part.start) + ", CRC-32 " + Crc(part.bytes) + ")";
        return "regions " + text + ", the rest kept";
    }

    // Steps that change the module: protection off, erase, write, verify,
    // and protection on again whatever happened.
    Outcome Change(const WritePlan& plan) {
        // The fields start as not erased, with the backup path; Fail and Modify update them as the
        // steps go.
        Outcome outcome = Summary();
        outcome.fields["erased"] = false;
        outcome.fields["backup"] = m_backup;
        std::optional<std::string> interrupted;
        // The lambda reads m_held and the block fields through this, so its text follows the state
        // at the moment it is asked.
        const watch::AtStake stake([this] {
            return HeldText() + "; the write protection may be off; " + BackupText(m_backup, m_env.device);
        });
        try {
            if (!camera::SetWriteProtect(false)) {
                // A refusal here skips Modify, but the protection is still switched on below.
                Fail(outcome, "the library refused to switch the write protection off");
            } else {
                Modify(plan, outcome);
            }
        } catch (const Interrupted&) {
            // The state is taken at the interrupt, before the protection switch below runs.
            interrupted = HeldText();
        }
        // This runs after success, failure and interrupt alike; a failure here is added to any
        // earlier error.
        if (!camera::SetWriteProtect(true)) Fail(outcome, "switching the write protection back on failed");
        // The fields of any other failure: what was written, erased, backed up.
        if (interrupted) throw Interrupted{*interrupted + "; " + BackupText(m_backup, m_env.device), outcome.fields};
        // The state and the backup's restore command are appended once, after every step's error,
        // so they end the message.
        if (!outcome.ok) {
            outcome.error += "; " + HeldText() + "; " + BackupText(m_backup, m_env.device);
            return outcome;
        }
        m_env.Print(WrittenText() + ", " + (plan.erase ? "erased, " : "") +
                        std::to_string(plan.blocks.size()) + " blocks written" + (m_write.verify ? ", verified" : "") +
                        "; backup in " + Printable(m_backup) + "\r\n");
        return outcome;
    }

    // The first failure replaces outcome with a Failure carrying the summary, the erased flag and
    // the backup; later failures only extend the error, so the first cause leads. The replacement
    // drops fields set before it, such as verify's differences.
    void Fail(Outcome& outcome, const std::string& what) {
        if (!outcome.ok) {
            outcome.error += "; " + what;
            return;
        }
        outcome = Failure(m_command, what);
        outcome.fields = Summary().fields;
        outcome.fields["erased"] = m_erased;
        outcome.fields["backup"] = m_backup;
    }

    // Records whether the erase succeeded; Fail copies it into the fields it rebuilds.
    bool m_erased = false;

    void Modify(const WritePlan& plan, Outcome& outcome) {
        if (plan.erase) {
            Progress progress(m_env, "erasing");
            // A failed erase leaves the module possibly partly erased and returns before any
            // write.
            if (!camera::EraseFlash()) {
                m_held = Held::PartlyErased;
                return Fail(outcome, "the erase failed");
            }
            progress.Advance(1);
            m_erased = true;
            m_held = Held::Erased;
            outcome.fields["erased"] = true;
        }
        // merged holds the flash contents after the change, indexed by flash address, so a block's
        // data start at merged + start.
        const auto size = static_cast<std::uint32_t>(plan.merged.size());
        std::uint64_t total = 0, done = 0;
        // The total is summed first so the progress bar knows it. BlockLength gets the same block
        // size and flash size here and in the loop, so the totals agree.
        for (std::uint32_t start : plan.blocks) total += BlockLength(start, m_write.block, size);
        {
            Progress progress(m_env, "writing", total);
            for (std::uint32_t start : plan.blocks) {
                m_env.StopIfInterrupted();
                const std::uint32_t length = BlockLength(start, m_write.block, size);
                // Set before the write, so if the write fails the text says the module is written
                // up to this block's start.
                m_writtenUpTo = start;
                if (!camera::WriteFlash(start, static_cast<std::int32_t>(length), plan.merged.data() + start)) {
                    m_failedBlock = start;
                    return Fail(outcome, "writing the block at " + Address(start) + " failed");
                }
                // The state becomes PartlyWritten only once a write has succeeded; a failing first
                // block leaves it Erased or AsBefore.
                m_held = Held::PartlyWritten;
                m_writtenUpTo = start + length;
                done += length;
                progress.Advance(done);
            }
            // A last interrupt check runs once all blocks are written, before the state becomes
            // Written.
            m_env.StopIfInterrupted();
        }
        m_held = Held::Written;
        if (m_write.verify) Verify(plan, outcome);
        // The state becomes Verified only when a verify ran and left outcome ok; without a verify
        // it stays Written.
        if (m_write.verify && outcome.ok) m_held = Held::Verified;
    }

    void Verify(const WritePlan& plan, Outcome& outcome) {
        const auto size = static_cast<std::uint32_t>(plan.merged.size());
        Bytes read(size);
        Difference difference;
        // With an erase, every byte was erased and the non-FF bytes rewritten, so the whole flash
        // is read back and compared with merged.
        if (plan.erase) {
            if (const auto failed = ReadRange("verifying", 0, read, m_env))
                return Fail(outcome, "reading back the flash at " + Address(*failed) + " failed");
            difference = Compare(read.data(), plan.merged.data(), size, 0);
        } else {
            // The blocks written, read back as runs of adjacent blocks.
            const std::vector<Span> runs = Runs(plan.blocks, m_write.block, size);
            std::uint64_t total = 0, done = 0;
            for (const Span& run : runs) total += run.length;
            Progress progress(m_env, "verifying", total);
            // The runs share one progress bar and one counter. read is filled at the same flash
            // addresses as merged, so the comparisons line up.
            for (const Span& run : runs) {
                if (const auto failed =
                        ReadRange(run.start, run.length, read.data() + run.start, progress, done, m_env))
                    return Fail(outcome, "reading back the flash at " + Address(*failed) + " failed");
                const Difference part =
                    Compare(read.data() + run.start, plan.merged.data() + run.start, run.length, run.start);
                // first keeps the first difference found in run order, while the counts of all
                // runs add up.
                if (!difference.first) difference.first = part.first;
                difference.count += part.count;
            }
        }
        // The differences go into the fields now and again after Fail, because a first failure
        // replaces the fields with the summary.
        AddDifference(outcome, difference);
        if (difference.first) {
            Fail(outcome, "verify: " + FirstDifferenceText(difference));
            AddDifference(outcome, difference);
            m_held = Held::Differs;
        }
    }
};

// The regions' bytes, from the image or from their own files, read when
// the line runs; an InputError when a file is gone or no longer fits.
std::vector<ImagePart> RegionParts(const FlashRegions& regions, const Bytes& image, const std::string& imageFile,
                                   Io& io) {
    // The image's length is checked against the regions only when an image file is named.
    if (!imageFile.empty()) regions.CheckImageReaches(imageFile, image.size());
    std::vector<ImagePart> parts;
    for (const IncludedRegion& one : regions.included) {
        ImagePart part{one.region.name, one.region.start, {}};
        if (one.file.empty()) {
            // A region's end is inclusive, hence end + 1: a region from 0x100 to 0x1FF takes 256
            // bytes.
            part.bytes.assign(image.begin() + one.region.start, image.begin() + one.region.end + 1);
        } else {
            // A region with its own file reads that file and checks its size against the region;
            // either step may throw InputError, which the callers turn into a failure.
            part.bytes = ReadImage(one.file, io);
            regions.CheckRegionFile(one, part.bytes.size());
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// A UsageFailure when a region lies beyond the flash.
std::optional<Outcome> RegionsBeyond(const FlashRegions& regions, std::uint32_t size, const std::string& command,
                                     const std::string& consequence) {
    // Same pattern as Beyond; consequence is appended to the error text, for example "; nothing
    // written".
    try {
        regions.CheckFits(size);
    } catch (const InputError& error) {
        return UsageFailure(command, error.what() + consequence);
    }
    return std::nullopt;
}

// An output of flash read: a file through its temporary, or standard output.
class ReadOutput {
public:
    // False, and problem says why, when the file cannot be made.
    bool Open(const std::string& path, std::string& problem) {
        m_path = path;
        // "-" means standard output: no file is made, and Write streams the bytes.
        if (path == "-") return true;
        m_file = NewFile::Create(path, problem);
        return m_file != nullptr;
    }
    bool Write(const Bytes& bytes, const CommandEnv& env, std::string& problem) {
        // The bytes go to the temporary, which is then committed, replacing any file already at
        // the path.
        if (m_file)
            return m_file->Write(bytes.data(), bytes.size(), problem) &&
                   m_file->Commit(NewFile::Existing::Replace, problem);
        env.io.out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        env.io.out.flush();
        // A failed standard output throws Interrupted rather than returning false.
        if (env.OutputFailed()) throw Interrupted{};
        return true;
    }
    // Its summary line: on standard output after a file, on standard error
    // after standard output.
    void Report(const std::string& command, const std::string& summary, const CommandEnv& env) const {
        // File outputs report through Print. Standard output carries the data itself, so its
        // summary goes to standard error unless quiet is set.
        if (m_file) {
            env.Print(Printable(m_path) + ": " + summary + "\r\n");
        } else if (!env.options.quiet) {
            env.io.err << command << ": " << summary << '\n';
        }
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::unique_ptr<NewFile> m_file;
};

// The included regions into FILE at their places (the rest FF) and into
// their own files.
Outcome ReadRegions(const FlashRead& read, std::uint32_t size, const std::string& command, CommandEnv& env) {
    const FlashRegions& regions = *read.regions;
    if (auto refused = RegionsBeyond(regions, size, command, "; nothing written")) return *refused;
    // There is one output per included region plus a last one for FILE; regions without their own
    // file leave their output unopened.
    std::vector<ReadOutput> outputs(regions.included.size() + 1);
    std::string problem;
    // All outputs are opened before any flash read, so a file that cannot be made fails before the
    // device is read.
    for (std::size_t i = 0; i < regions.included.size(); ++i) {
        const std::string& own = regions.included[i].file;
        if (!own.empty() && !outputs[i].Open(ExpandDevice(own, env.device), problem))
            return Failure(command, problem);
    }
    ReadOutput& image = outputs.back();
    if (!read.file.empty() && !image.Open(ExpandDevice(read.file, env.device), problem))
        return Failure(command, problem);
    std::uint64_t total = 0, done = 0;
    // The total over all included regions drives one progress bar.
    for (const IncludedRegion& one : regions.included) total += one.region.Length();
    std::vector<Bytes> got;
    {
        Progress progress(env, "reading", total);
        for (const IncludedRegion& one : regions.included) {
            // Each region's bytes are appended in order, so got[i] matches included[i].
            got.emplace_back(one.region.Length());
            if (const auto failed =
                    ReadRange(one.region.start, one.region.Length(), got.back().data(), progress, done, env))
                return Failure(command, "reading the flash at " + Address(*failed) + " failed; nothing written");
        }
    }
    Outcome outcome;
    outcome.fields["layout"] = regions.layout;
    // FILE gets a flash-sized image of FF with the regions copied in at their addresses; without
    // FILE, whole stays empty.
    Bytes whole(read.file.empty() ? 0 : size, 0xFF);
    std::string inWhole;
    std::string written;
    for (std::size_t i = 0; i < regions.included.size(); ++i) {
        const IncludedRegion& one = regions.included[i];
        const std::string summary = "region " + one.region.name + ", " + std::to_string(got[i].size()) +
                                    " bytes at " + Address(one.region.start) + ", CRC-32 " + Crc(got[i]);
        outcome.fields["regions"].push_back({{"name", one.region.name},
                                             {"address", one.region.start},
                                             {"length", got[i].size()},
                                             {"crc32", Crc32(got[i].data(), got[i].size())}});
        if (one.file.empty()) {
            std::copy(got[i].begin(), got[i].end(), whole.begin() + one.region.start);
            inWhole += (inWhole.empty() ? "" : ", ") + one.region.name;
            continue;
        }
        // Regions with their own files are written one by one; on a failure, the error lists the
        // files already written.
        if (!outputs[i].Write(got[i], env, problem))
            return Failure(command, problem + (written.empty() ? "" : "; written: " + written));
        written += (written.empty() ? "" : ", ") + outputs[i].Path();
        outputs[i].Report(command, summary, env);
    }
    if (!read.file.empty()) {
        // FILE is written last, after every own file.
        if (!image.Write(whole, env, problem))
            return Failure(command, problem + (written.empty() ? "" : "; written: " + written));
        image.Report(command,
                     "regions " + inWhole + " at their places, the rest FF, " + std::to_string(size) +
                         " bytes, CRC-32 " + Crc(whole),
                     env);
    }
    return outcome;
}

}  // namespace

std::optional<std::uint32_t> FlashBytes(const std::string& command, Outcome& failure) {
    const std::int32_t size = camera::FlashSize();
    // A size of zero or below is a failure that reports the value, for example "a flash size of
    // -1".
    if (size > 0) return static_cast<std::uint32_t>(size);
    failure = Failure(command, "the library reports a flash size of " + std::to_string(size));
    return std::nullopt;
}

Outcome Run(const FlashRead& read, const std::string& command, CommandEnv& env) {
    Outcome failure;
    const auto size = FlashBytes(command, failure);
    if (!size) return failure;
    // Regions mode reads the included regions; otherwise a single range is read.
    if (read.regions) return ReadRegions(read, *size, command, env);
    if (read.at >= *size)
        return UsageFailure(
            command, "--at: " + Address(read.at) + " is beyond the flash of " + std::to_string(*size) + " bytes");
    // Without --length the read runs to the end of the flash: at 0x1000 in 0x10000 bytes it reads
    // 0xF000 bytes.
    const std::uint32_t length = read.length.value_or(*size - read.at);
    // The sum is 64-bit: in 0x10000 bytes, at 0x8000 with a length of 0x9000 ends at 0x11000 and
    // is refused.
    if (static_cast<std::uint64_t>(read.at) + length > *size)
        return UsageFailure(command, "--length: " + std::to_string(length) + " bytes at " + Address(read.at) +
                                         " run past the flash of " + std::to_string(*size) + " bytes");
    const std::string file = ExpandDevice(read.file, env.device);
    std::unique_ptr<NewFile> output;
    std::string problem;
    // "-" means standard output. Any other name is created before the flash is read, so a bad path
    // fails without touching the device.
    if (file != "-") {
        output = NewFile::Create(file, problem);
        if (!output) return Failure(command, problem);
    }
    Bytes bytes(length);
    if (const auto failed = ReadRange("reading", read.at, bytes, env))
        return Failure(command, "reading the flash at " + Address(*failed) + " failed; " + file + " not written");
    // Commit replaces an existing file only after the write succeeded.
    if (output &&
        (!output->Write(bytes.data(), bytes.size(), problem) || !output->Commit(NewFile::Existing::Replace, problem)))
        return Failure(command, problem);
    if (!output) {
        env.io.out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
        env.io.out.flush();
        if (env.OutputFailed()) throw Interrupted{};
    }
    const std::uint32_t crc = Crc32(bytes.data(), bytes.size());
    const std::string summary =
        std::to_string(length) + " bytes at " + Address(read.at) + ", CRC-32 " + Hex("%08X", crc);
    // The summary goes to standard output for a file, and to standard error when the data went to
    // standard output, unless quiet is set.
    if (output) {
        env.Print(Printable(file) + ": " + summary + "\r\n");
    } else if (!env.options.quiet) {
        env.io.err << command << ": " << summary << '\n';
    }
    Outcome outcome;
    outcome.fields["address"] = read.at;
    outcome.fields["length"] = length;
    outcome.fields["crc32"] = crc;
    return outcome;
}

// The image file of a line, read when the line runs; the failure when it
// cannot be read or is malformed now.
template <typename ImageCommand>
std::optional<Outcome> LoadImage(ImageCommand& line, const std::string& command, CommandEnv& env) {
    try {
        // Only a named file other than "-" is read here; otherwise line.image is left as it came.
        if (!line.file.empty() && line.file != "-") line.image = ReadImage(line.file, env.io);
    } catch (const InputError& error) {
        return Failure(command, error.what());
    }
    return std::nullopt;
}

Outcome Run(const FlashWrite& write, const std::string& command, CommandEnv& env) {
    // A copy is loaded so the request passed in stays unchanged; FlashWriter keeps a reference to
    // this copy, which outlives the writer.
    FlashWrite loaded = write;
    if (auto failure = LoadImage(loaded, command, env)) return *failure;
    std::vector<ImagePart> parts;
    try {
        // A single image becomes one unnamed part at --at, so the writer handles both modes
        // through m_parts.
        parts = loaded.regions ? RegionParts(*loaded.regions, loaded.image, loaded.file, env.io)
                               : std::vector<ImagePart>{{"", loaded.at, loaded.image}};
    } catch (const InputError& error) {
        return Failure(command, error.what());
    }
    return FlashWriter(loaded, std::move(parts), command, env).Run();
}

// The backup first unless left out, then protection off, erase, and
// protection on again whatever happened.
Outcome Run(const FlashErase& erase, const std::string& command, CommandEnv& env) {
    // Raw mode makes only the erase call, with no size query, no backup and no protection switch.
    if (erase.raw) {
        if (!camera::EraseFlash())
            return Failure(command, std::string("the erase failed") + kMayBeProtected);
        env.Inform(command + ": erased (no backup; the protection as it stood)");
        return {};
    }
    std::string backup;
    // Without a backup nothing is read, and the backup text is left out of later messages.
    if (erase.backUp) {
        Outcome failure;
        const auto size = FlashBytes(command, failure);
        if (!size) return failure;
        Bytes old(*size);
        if (const auto failed = ReadRange("backing up", 0, old, env))
            return Failure(command, "reading the flash at " + Address(*failed) + " failed; nothing changed");
        backup = erase.backup ? ExpandDevice(*erase.backup, env.device) : DefaultBackup(env.device);
        std::string problem;
        if (!SaveChecked(backup, old, problem, env))
            return Failure(command, "backup: " + problem + "; nothing changed");
    }
    // failure collects every step's message; an empty string means success.
    std::string failure;
    bool stopped = false;  // the library broke (camera::Broken)
    const watch::AtStake stake([&] {
        return "the module may be partly erased; the write protection may be off" +
               (backup.empty() ? "" : "; " + BackupText(backup, env.device));
    });
    try {
        if (!camera::SetWriteProtect(false)) {
            failure = "the library refused to switch the write protection off; nothing was erased";
        } else if (!camera::EraseFlash()) {
            failure = "the erase failed";
        }
    } catch (const Interrupted&) {
        stopped = true;
        // The erase may have started, so the message says the module may be partly erased.
        failure = "the module may be partly erased";
    }
    // This runs whether the erase succeeded, failed or was interrupted; its failure is appended to
    // the rest.
    if (!camera::SetWriteProtect(true))
        failure += std::string(failure.empty() ? "" : "; ") + "switching the write protection back on failed";
    // The interrupt is rethrown only after protection is back on, carrying the backup and its
    // restore command.
    if (stopped)
        throw Interrupted{failure + (backup.empty() ? "" : "; " + BackupText(backup, env.device))};
    if (!failure.empty())
        return Failure(command, failure + (backup.empty() ? "" : "; " + BackupText(backup, env.device)));
    env.Inform(command + ": erased" + (backup.empty() ? "" : "; backup in " + backup));
    Outcome outcome;
    // The backup field is JSON null when no backup was taken.
    outcome.fields["backup"] = backup.empty() ? Json(nullptr) : Json(backup);
    return outcome;
}

namespace {

// Each region compared with the flash: the first difference over all, and
// how many bytes differ in each.
Outcome VerifyRegions(const FlashVerify& verify, std::uint32_t size, const std::string& command, CommandEnv& env) {
    const FlashRegions& regions = *verify.regions;
    // No consequence text is added here, because verify changes nothing.
    if (auto refused = RegionsBeyond(regions, size, command, "")) return *refused;
    std::vector<ImagePart> parts;
    try {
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
        // Regions are read in included order under one progress bar. Each gets its own
        // differing_bytes, and the first difference overall names its region.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const ImagePart& part = parts[i];
            Bytes read(part.bytes.size());
            const auto length = static_cast<std::uint32_t>(read.size());
            if (const auto failed = ReadRange(part.start, length, read.data(), progress, done, env))
                return Failure(command, "reading the flash at " + Address(*failed) + " failed");
            const Difference one = Compare(read.data(), part.bytes.data(), length, part.start);
            fields[i]["differing_bytes"] = one.count;
            if (one.first && !difference.first) {
                difference.first = one.first;
                where = " (the first in the region " + regions.Describe(regions.included[i].region) + ")";
            }
            difference.count += one.count;
        }
    }
    // Any differing byte makes a failure, but the fields are filled either way.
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
    // A copy is loaded so the request passed in stays unchanged.
    FlashVerify verify = original;
    if (auto loadFailure = LoadImage(verify, command, env)) return *loadFailure;
    Outcome failure;
    const auto size = FlashBytes(command, failure);
    if (!size) return failure;
    if (verify.regions) return VerifyRegions(verify, *size, command, env);
    const auto length = static_cast<std::uint32_t>(verify.image.size());
    // The sum is 64-bit, so an --at near the top of the range cannot wrap past the check.
    if (static_cast<std::uint64_t>(verify.at) + length > *size)
        return UsageFailure(command, verify.file + ": " + std::to_string(length) + " bytes at " + Address(verify.at) +
                                         " do not fit in the flash of " + std::to_string(*size) + " bytes");
    Bytes read(length);
    if (const auto failed = ReadRange("verifying", verify.at, read, env))
        return Failure(command, "reading the flash at " + Address(*failed) + " failed");
    // The comparison is made at verify.at, so the first difference is reported as a flash address.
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
