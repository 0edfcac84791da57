// The table that ends a run over several devices, on standard error: each
// device's place (IC type and release), its result and time, and for the
// flash commands the image's CRC-32 and the backup. A worker of a --jobs run
// hands its row to its parent as one record line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vnxcam {

struct Outcome;

struct BenchRow {
    std::uint16_t device = 0;
    std::string result = "failed";  // ok, failed, gap, stopped
    std::string icType, release;    // empty when unknown
    std::optional<double> seconds;
    std::string crc32, backup;      // from the last flash command that gave them
    std::string error;              // the first failure, for the parent of a worker

    bool Failed() const { return result != "ok" && result != "gap"; }
    // What a command's outcome tells of the module.
    void Take(const Outcome& outcome);
};

void PrintBenchTable(const std::vector<BenchRow>& rows, std::ostream& err);

// "3 devices: 0, 1, 3"
std::string FoundText(const std::vector<std::uint16_t>& devices);

// The record a worker ends its standard error with, and its reading; a
// line that is no record gives nothing.
inline constexpr char kRecordMark = '\x1E';
std::string RowRecord(const BenchRow& row);
std::optional<BenchRow> ReadRowRecord(const std::string& line);
// A worker's progress line, for its parent to show live.
std::string ProgressRecord(const std::string& text);
std::optional<std::string> ReadProgressRecord(const std::string& line);

}  // namespace vnxcam
