/*
 * Reads the flash into a file or standard output. Run gets the flash size, checks the range, and
 * creates the output file before reading, so a file that cannot be made fails before any read. It
 * then reads, writes and commits, and prints a summary with a CRC-32. With regions, ReadRegions
 * reads each included region and writes it to its own file, or else into one image the size of the
 * whole flash. Both paths share ReadOutput, which hides whether the bytes go to a NewFile or to
 * standard output.
 */
#include "cli/engines/flash_reader.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "cli/engines/crc32.h"
#include "cli/engines/flash_access.h"
#include "cli/files/input_file.h"
#include "cli/files/new_file.h"
#include "cli/output/hex.h"
#include "cli/output/interrupted.h"
#include "cli/output/printable.h"
#include "cli/output/progress.h"

namespace vnxcam {
namespace {

// An output of flash read: a file through its temporary, or standard output.
class ReadOutput {
public:
    // False, and problem says why, when the file cannot be made.
    bool Open(const std::string& path, std::string& problem) {
        m_path = path;
        // For "-", m_file stays null, so Write and Report take the standard output path.
        if (path == "-") return true;
        m_file = NewFile::Create(path, problem);
        return m_file != nullptr;
    }
    bool Write(const Bytes& bytes, const CommandEnv& env, std::string& problem) {
        // The bytes are written first and then committed, replacing any existing file.
        if (m_file)
            return m_file->Write(bytes.data(), bytes.size(), problem) &&
                   m_file->Commit(NewFile::Existing::Replace, problem);
        env.io.out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        env.io.out.flush();
        // A failed write to standard output throws Interrupted instead of returning false.
        if (env.OutputFailed()) throw Interrupted{};
        return true;
    }
    // Its summary line: on standard output after a file, on standard error
    // after standard output.
    void Report(const std::string& command, const std::string& summary, const CommandEnv& env) const {
        // For standard output, the summary goes to standard error so that it does not mix with the
        // image bytes, and quiet drops it.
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
    // This refuses before any file is opened or any byte is read.
    if (auto refused = RegionsBeyond(regions, size, command, "; nothing written")) return *refused;
    // One output per included region, plus a last one for FILE.
    std::vector<ReadOutput> outputs(regions.included.size() + 1);
    std::string problem;
    for (std::size_t i = 0; i < regions.included.size(); ++i) {
        const std::string& own = regions.included[i].file;
        // Regions with no file of their own leave their output unopened; their bytes go into the
        // whole image.
        if (!own.empty() && !outputs[i].Open(ExpandDevice(own, env.device), problem))
            return Failure(command, problem);
    }
    ReadOutput& image = outputs.back();
    if (!read.file.empty() && !image.Open(ExpandDevice(read.file, env.device), problem))
        return Failure(command, problem);
    // total sizes the progress bar over all regions; ReadRange advances done across the calls.
    std::uint64_t total = 0, done = 0;
    for (const IncludedRegion& one : regions.included) total += one.region.Length();
    std::vector<Bytes> got;
    {
        Progress progress(env, "reading", total);
        for (const IncludedRegion& one : regions.included) {
            got.emplace_back(one.region.Length());
            // A read failure returns before any output is written.
            if (const auto failed =
                    ReadRange(one.region.start, one.region.Length(), got.back().data(), progress, done, env))
                return Failure(command, "reading the flash at " + Address(*failed) + " failed; nothing written");
        }
    }
    Outcome outcome;
    outcome.fields["layout"] = regions.layout;
    // whole stays empty when FILE is empty. Otherwise it spans the whole flash filled with FF, so
    // the gaps between the regions read FF.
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
            // RegionsBeyond has already checked that the region lies inside size.
            std::copy(got[i].begin(), got[i].end(), whole.begin() + one.region.start);
            inWhole += (inWhole.empty() ? "" : ", ") + one.region.name;
            continue;
        }
        // Each file is committed as soon as it is done, so a later failure lists the files that
        // were already written.
        if (!outputs[i].Write(got[i], env, problem))
            return Failure(command, problem + (written.empty() ? "" : "; written: " + written));
        written += (written.empty() ? "" : ", ") + outputs[i].Path();
        outputs[i].Report(command, summary, env);
    }
    if (!read.file.empty()) {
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

Outcome Run(const FlashRead& read, const std::string& command, CommandEnv& env) {
    Outcome failure;
    const auto size = FlashBytes(command, failure);
    if (!size) return failure;
    if (read.regions) return ReadRegions(read, *size, command, env);
    // An address equal to the size is refused too, even though it would read nothing.
    if (read.at >= *size)
        return UsageFailure(
            command, "--at: " + Address(read.at) + " is beyond the flash of " + std::to_string(*size) + " bytes");
    // Without --length the read runs to the end of the flash. For example, size 0x10000 and --at
    // 0x8000 give 0x8000 bytes.
    const std::uint32_t length = read.length.value_or(*size - read.at);
    // The sum is taken in 64 bits so that at + length cannot wrap.
    if (static_cast<std::uint64_t>(read.at) + length > *size)
        return UsageFailure(command, "--length: " + std::to_string(length) + " bytes at " + Address(read.at) +
                                         " run past the flash of " + std::to_string(*size) + " bytes");
    const std::string file = ExpandDevice(read.file, env.device);
    std::unique_ptr<NewFile> output;
    std::string problem;
    if (file != "-") {
        output = NewFile::Create(file, problem);
        if (!output) return Failure(command, problem);
    }
    Bytes bytes(length);
    if (const auto failed = ReadRange("reading", read.at, bytes, env))
        return Failure(command, "reading the flash at " + Address(*failed) + " failed; " + file + " not written");
    if (output &&
        (!output->Write(bytes.data(), bytes.size(), problem) || !output->Commit(NewFile::Existing::Replace, problem)))
        return Failure(command, problem);
    if (!output) {
        env.io.out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
        env.io.out.flush();
        if (env.OutputFailed()) throw Interrupted{};
    }
    // The CRC is taken over the bytes read, the same bytes that were written to the output.
    const std::uint32_t crc = Crc32(bytes.data(), bytes.size());
    const std::string summary =
        std::to_string(length) + " bytes at " + Address(read.at) + ", CRC-32 " + Hex("%08X", crc);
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

}  // namespace vnxcam
