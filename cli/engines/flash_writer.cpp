/*
 * Writes an image or some regions to the flash in a fixed order. It gets the size, reads the whole
 * flash, plans the write, and refuses when --erase never would need a bit set. It then saves the
 * backup, switches protection off, erases, writes the blocks, verifies them, and switches
 * protection on again. FlashWriter records in m_held and m_failedBlock what the module holds at
 * each step, so every failure message says where things stand and where the backup is. A dry run
 * prints the plan's calls and stops before the backup. The free Run loads the image and turns it
 * into parts before building the writer.
 */
#include "cli/engines/flash_writer.h"

#include <optional>
#include <vector>

#include "cli/camera/call_watch.h"
#include "cli/camera/camera.h"
#include "cli/engines/crc32.h"
#include "cli/engines/flash_access.h"
#include "cli/engines/flash_backup.h"
#include "cli/engines/flash_plan.h"
#include "cli/files/input_error.h"
#include "cli/files/input_file.h"
#include "cli/output/hex.h"
#include "cli/output/interrupted.h"
#include "cli/output/printable.h"
#include "cli/output/progress.h"

namespace vnxcam {
namespace {

// What the module holds after a failure from the protection switch on.
enum class Held { AsBefore, PartlyErased, Erased, PartlyWritten, Written, Verified, Differs };

class FlashWriter {
public:
    // parts: what to write, the image at --at or the regions.
    FlashWriter(const FlashWrite& write, std::vector<ImagePart> parts, const std::string& command, CommandEnv& env)
        : m_write(write), m_parts(std::move(parts)), m_command(command), m_env(env) {}

    // The whole flash is read once; it serves both as the backup and as the old bytes the plan
    // merges over.
    Outcome Run() {
        Outcome failure;
        const auto size = FlashBytes(m_command, failure);
        if (!size) return failure;
        if (auto refused = Beyond(*size)) return UsageFailure(m_command, *refused + "; nothing changed");
        m_old.resize(*size);
        if (const auto failed = ReadRange("backing up", 0, m_old, m_env))
            return Failure(m_command, "reading the flash at " + Address(*failed) + " failed; nothing changed");
        const WritePlan plan = PlanWrite(m_old, m_parts, m_write.erase, m_write.block, m_write.verify);
        // Auto and Always erase whenever bits must be set, so only Never can leave bits that no
        // write can set.
        const Difference setting = m_write.erase == EraseMode::Never ? plan.bitsToSet : Difference{};
        if (m_write.dryRun) {
            Outcome outcome = DryRun(plan);
            // A refused dry run still carries the plan's fields, because NoEraseFailure copies
            // them.
            return setting.first ? NoEraseFailure(setting, outcome) : outcome;
        }
        // The refusal comes before the backup is made, so nothing changes.
        if (setting.first) return NoEraseFailure(setting, Summary());
        m_backup = m_write.backup ? ExpandDevice(*m_write.backup, m_env.device) : DefaultBackup(m_env.device);
        std::string problem;
        // The backup is saved before any change, so a failure here leaves the module untouched.
        if (!SaveChecked(m_backup, m_old, problem, m_env))
            return Failure(m_command, "backup: " + problem + "; nothing changed");
        return Change(plan);
    }

private:
    // m_write and m_command are references, so the request and the command must outlive the
    // writer. The free Run keeps both alive while the writer runs.
    const FlashWrite& m_write;
    const std::vector<ImagePart> m_parts;
    const std::string& m_command;
    CommandEnv& m_env;
    Bytes m_old;
    std::string m_backup;
    // m_held advances as each step succeeds; HeldText reads it to describe the module after a
    // failure.
    Held m_held = Held::AsBefore;
    std::uint32_t m_writtenUpTo = 0;  // where the blocks written end
    // A block whose write failed: the library may have written part of it.
    std::optional<std::uint32_t> m_failedBlock;

    std::string HeldText() const {
        const std::string held = HeldBeforeTheBlock();
        // The joining word depends on the state. For example, a failed first block after an erase
        // gives "the module is erased but the block at … may be partly written".
        if (!m_failedBlock) return held;
        return held + (m_held == Held::PartlyWritten ? ", and the block at " : " but the block at ") +
               Address(*m_failedBlock) + " may be partly written";
    }

    std::string HeldBeforeTheBlock() const {
        switch (m_held) {
            case Held::AsBefore: return "the module holds what it held before";
            case Held::PartlyErased: return "the module may be partly erased";
            case Held::Erased: return "the module is erased";
            case Held::PartlyWritten: return "the module is partly written, up to " + Address(m_writtenUpTo);
            case Held::Written: return "the module is written and unverified";
            case Held::Verified: return "the module holds the new image, verified";
            case Held::Differs: return "the module is written but differs from the image";
        }
        return {};
    }

    // What does not fit in a flash of size bytes, if anything.
    std::optional<std::string> Beyond(std::uint32_t size) const {
        if (m_write.regions) {
            try {
                m_write.regions->CheckFits(size);
            } catch (const InputError& error) {
                return std::string(error.what());
            }
            return std::nullopt;
        }
        const auto length = static_cast<std::uint64_t>(m_write.image.size());
        // length is 64-bit, so m_write.at + length is summed in 64 bits and cannot wrap.
        if (m_write.at + length <= size) return std::nullopt;
        return m_write.file + ": " + std::to_string(length) + " bytes at " + Address(m_write.at) +
               " do not fit in the flash of " + std::to_string(size) + " bytes";
    }

    // Per region what changes and what is kept, for the dry run.
    std::string RegionText(const WritePlan& plan) const {
        std::string text;
        for (std::size_t i = 0; i < plan.parts.size(); ++i) {
            const PartChange& part = plan.parts[i];
            // plan.parts[i] is paired with included[i] by index, so the parts must come in the
            // order of the included regions.
            const IncludedRegion& one = m_write.regions->included[i];
            text += "Region " + m_write.regions->Describe(one.region) + " from " +
                    Printable(one.file.empty() ? m_write.file : one.file) + ": " + std::to_string(part.changed) +
                    " of " + std::to_string(part.length) + " bytes change\r\n";
        }
        std::string spans;
        for (const Span& span : plan.kept)
            spans += (spans.empty() ? "" : ", ") + Hex("%X", span.start) + ":" + Hex("%X", span.start + span.length - 1);
        text += "Kept: " + (spans.empty() ? std::string("nothing") : spans) + " (" + std::to_string(plan.keptBytes) +
                " bytes), " +
                (plan.erase ? "erased and " + std::to_string(plan.rewritten) + " bytes that are not FF written back"
                            : "untouched") +
                "\r\n";
        return text;
    }

    // The plan's calls, printed and counted.
    Outcome DryRun(const WritePlan& plan) {
        using Kind = FlashStep::Kind;
        const auto count = [&](Kind kind) { return std::to_string(plan.StepsOf(kind).size()); };
        const std::uint64_t written = plan.BytesOf(Kind::Write);
        const std::size_t calls = plan.steps.size();
        // Protection off and on are always one call each, so the text names them without a count.
        m_env.Print((m_write.regions ? RegionText(plan) : "") + "Erase: " + std::string(plan.erase ? "yes" : "no") +
                    "\r\nTo write: " + WriteText(plan, written) + "\r\nLibrary calls: " + std::to_string(calls) +
                    " (" + count(Kind::Size) + " size, " + count(Kind::BackupRead) +
                    " backup reads, protection off and on, " + (plan.erase ? count(Kind::Erase) + " erase, " : "") +
                    count(Kind::Write) + " writes, " + count(Kind::VerifyRead) + " verify reads)\r\n");
        Outcome outcome = Summary();
        outcome.fields["erase"] = plan.erase;
        outcome.fields["blocks"] = plan.blocks.size();
        outcome.fields["calls"] = calls;
        outcome.fields["bytes_to_write"] = written;
        // Only a region write has per-region changes and kept bytes to report.
        if (!m_write.regions) return outcome;
        for (std::size_t i = 0; i < plan.parts.size(); ++i) outcome.fields["regions"][i]["changed"] = plan.parts[i].changed;
        outcome.fields["kept_bytes"] = plan.keptBytes;
        outcome.fields["kept_written_back"] = plan.rewritten;
        return outcome;
    }

    // "640 bytes in 10 blocks of 64 bytes", or "nothing".
    std::string WriteText(const WritePlan& plan, std::uint64_t written) const {
        if (plan.blocks.empty()) return "nothing";
        // n == 1 picks the singular, so 1 gives "1 block" and 10 gives "10 blocks".
        const auto count = [](std::uint64_t n, const char* one, const char* many) {
            return std::to_string(n) + " " + (n == 1 ? one : many);
        };
        return count(written, "byte", "bytes") + " in " + count(plan.blocks.size(), "block", "blocks") + " of " +
               count(m_write.block, "byte", "bytes");
    }

    Outcome NoEraseFailure(const Difference& setting, const Outcome& plan) const {
        Outcome outcome =
            Failure(m_command, "--erase never, but " + std::to_string(setting.count) + " " +
                                   (setting.count == 1 ? "byte" : "bytes") + " must set a bit, the first at " +
                                   Address(*setting.first) + " (only an erase sets bits); nothing changed");
        // The refusal keeps the fields of the plan outcome it is given, from the dry run or from
        // Summary.
        outcome.fields = plan.fields;
        return outcome;
    }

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
        Outcome outcome = Summary();
        outcome.fields["erased"] = false;
        outcome.fields["backup"] = m_backup;
        std::optional<std::string> interrupted;
        // The lambda reads m_held when it is called, not now, so its text follows the steps as
        // they advance.
        const watch::AtStake stake([this] {
            return HeldText() + "; the write protection may be off; " + BackupText(m_backup, m_env.device);
        });
        try {
            // If protection cannot be switched off, Modify never runs and m_held stays AsBefore.
            if (!camera::SetWriteProtect(false)) {
                Fail(outcome, "the library refused to switch the write protection off");
            } else {
                Modify(plan, outcome);
            }
        } catch (const Interrupted&) {
            interrupted = HeldText();
        }
        // This runs on every path out of the try, including after an interrupt, and appends its
        // failure to any earlier one.
        if (!camera::SetWriteProtect(true)) Fail(outcome, "switching the write protection back on failed");
        // The fields of any other failure: what was written, erased, backed up.
        if (interrupted) throw Interrupted{*interrupted + "; " + BackupText(m_backup, m_env.device), outcome.fields};
        if (!outcome.ok) {
            outcome.error += "; " + HeldText() + "; " + BackupText(m_backup, m_env.device);
            return outcome;
        }
        m_env.Print(WrittenText() + ", " + (plan.erase ? "erased, " : "") +
                        std::to_string(plan.blocks.size()) + " blocks written" + (m_write.verify ? ", verified" : "") +
                        "; backup in " + Printable(m_backup) + "\r\n");
        return outcome;
    }

    void Fail(Outcome& outcome, const std::string& what) {
        // Only the first failure replaces the outcome; later ones are appended. A failed write
        // followed by a failed protection switch therefore shows both.
        if (!outcome.ok) {
            outcome.error += "; " + what;
            return;
        }
        outcome = Failure(m_command, what);
        outcome.fields = Summary().fields;
        // Replacing the outcome drops the "erased" field that Modify set, so m_erased restores it.
        outcome.fields["erased"] = m_erased;
        outcome.fields["backup"] = m_backup;
    }

    bool m_erased = false;

    void Modify(const WritePlan& plan, Outcome& outcome) {
        if (plan.erase) {
            // This progress has no byte total; it advances to 1 once the erase returns.
            Progress progress(m_env, "erasing");
            if (!camera::EraseFlash()) {
                // A failed erase may have erased some of the flash, so the state becomes
                // PartlyErased rather than AsBefore.
                m_held = Held::PartlyErased;
                return Fail(outcome, "the erase failed");
            }
            progress.Advance(1);
            m_erased = true;
            m_held = Held::Erased;
            outcome.fields["erased"] = true;
        }
        std::uint64_t done = 0;
        {
            Progress progress(m_env, "writing", plan.BytesOf(FlashStep::Kind::Write));
            for (const FlashStep& write : plan.StepsOf(FlashStep::Kind::Write)) {
                // The interrupt check comes before each block, so a stop falls between blocks and
                // never inside one.
                m_env.StopIfInterrupted();
                // This is set before the call, so a failure here reports the module as written up
                // to where this block begins.
                m_writtenUpTo = write.at;
                if (!camera::WriteFlash(write.at, static_cast<std::int32_t>(write.length), plan.merged.data() + write.at)) {
                    m_failedBlock = write.at;
                    return Fail(outcome, "writing the block at " + Address(write.at) + " failed");
                }
                m_held = Held::PartlyWritten;
                m_writtenUpTo = write.at + write.length;
                done += write.length;
                progress.Advance(done);
            }
            // One more check after the last block lets an interrupt during that block stop the run
            // before the verify.
            m_env.StopIfInterrupted();
        }
        m_held = Held::Written;
        if (m_write.verify) Verify(plan, outcome);
        // Without verify the state stays Written; a verify that fails leaves it Differs or
        // Written.
        if (m_write.verify && outcome.ok) m_held = Held::Verified;
    }

    // The plan's reads back: the whole flash after an erase, else the blocks
    // written.
    void Verify(const WritePlan& plan, Outcome& outcome) {
        // The buffer spans the whole flash and each read lands at its own address, so the offsets
        // match merged.
        Bytes read(plan.merged.size());
        Difference difference;
        std::uint64_t done = 0;
        Progress progress(m_env, "verifying", plan.BytesOf(FlashStep::Kind::VerifyRead));
        for (const FlashStep& back : plan.StepsOf(FlashStep::Kind::VerifyRead)) {
            // A failed read-back stops the verify; m_held stays Written.
            if (const auto failed = ReadRange(back.at, back.length, read.data() + back.at, progress, done, m_env))
                return Fail(outcome, "reading back the flash at " + Address(*failed) + " failed");
            const Difference part = Compare(read.data() + back.at, plan.merged.data() + back.at, back.length, back.at);
            // The verify reads come in ascending order, so first ends up as the lowest differing
            // address.
            if (!difference.first) difference.first = part.first;
            difference.count += part.count;
        }
        AddDifference(outcome, difference);
        if (difference.first) {
            Fail(outcome, "verify: " + FirstDifferenceText(difference));
            // Fail replaces an outcome that was still ok, along with its fields, so the difference
            // is added again.
            AddDifference(outcome, difference);
            m_held = Held::Differs;
        }
    }
};

}  // namespace

Outcome Run(const FlashWrite& write, const std::string& command, CommandEnv& env) {
    FlashWrite loaded = write;
    if (auto failure = LoadImage(loaded.file, loaded.image, command, env.io)) return *failure;
    std::vector<ImagePart> parts;
    try {
        // Without regions, the whole image becomes one unnamed part at --at.
        parts = loaded.regions ? RegionParts(*loaded.regions, loaded.image, loaded.file, env.io)
                               : std::vector<ImagePart>{{"", loaded.at, loaded.image}};
    } catch (const InputError& error) {
        return Failure(command, error.what());
    }
    return FlashWriter(loaded, std::move(parts), command, env).Run();
}

}  // namespace vnxcam
