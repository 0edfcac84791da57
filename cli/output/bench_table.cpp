/*
 * Builds and reads the per-device rows of a multi-device run. Take folds each command's outcome
 * into a row, and PrintBenchTable writes the rows as aligned text. A worker turns its row and its
 * progress lines into records that start with kRecordMark. Its parent reads them back with
 * ReadRowRecord and ReadProgressRecord, and any other line gives nothing.
 */
#include "cli/output/bench_table.h"

#include <cstdio>
#include <ostream>

#include "cli/output/json_line.h"
#include "cli/output/outcome.h"
#include "cli/output/printable.h"

namespace vnxcam {
namespace {

const std::string kRowRecord = std::string(1, kRecordMark) + "row ";
const std::string kProgressRecord = std::string(1, kRecordMark) + "progress ";

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

}  // namespace

void BenchRow::Take(const Outcome& outcome) {
    const Json& fields = outcome.fields;
    // A later outcome with a CRC-32 replaces an earlier one; for example, 0x1A2B becomes
    // "00001A2B".
    if (fields.contains("crc32") && fields["crc32"].is_number()) {
        char text[9];
        std::snprintf(text, sizeof text, "%08X", fields["crc32"].get<unsigned>());
        crc32 = text;
    }
    if (fields.contains("backup") && fields["backup"].is_string()) backup = fields["backup"].get<std::string>();
    // Only the first failure is kept; later errors leave it as it is.
    if (!outcome.ok && error.empty()) error = outcome.error;
}

void PrintBenchTable(const std::vector<BenchRow>& rows, std::ostream& err) {
    bool flash = false;
    // The CRC-32 and backup columns appear for every row once any row has either of them.
    for (const BenchRow& row : rows) flash = flash || !row.crc32.empty() || !row.backup.empty();
    err << "device  ic type  release  result   seconds" << (flash ? "  crc-32    backup" : "") << '\n';
    for (const BenchRow& row : rows) {
        // A dash right-aligned in seven places, the width that %7.3f gives.
        char seconds[32] = "      -";
        if (row.seconds) std::snprintf(seconds, sizeof seconds, "%7.3f", *row.seconds);
        char line[128];
        std::snprintf(line, sizeof line, "%6u  %-7s  %-7s  %-7s  %s", static_cast<unsigned>(row.device),
                      OrDash(row.icType).c_str(), OrDash(row.release).c_str(), row.result.c_str(), seconds);
        err << Printable(line);
        // The dash is padded to eight characters, the width of a CRC-32, so the backup column
        // stays in line.
        if (flash) err << "  " << (row.crc32.empty() ? "-       " : row.crc32) << "  " << Printable(OrDash(row.backup));
        err << '\n';
    }
}

std::string FoundText(const std::vector<std::uint16_t>& devices) {
    std::string text = std::to_string(devices.size()) + (devices.size() == 1 ? " device" : " devices");
    // For example, {5} gives "1 device: 5", and an empty list gives "0 devices".
    for (std::size_t i = 0; i < devices.size(); ++i) text += (i == 0 ? ": " : ", ") + std::to_string(devices[i]);
    return text;
}

std::string RowRecord(const BenchRow& row) {
    // The record holds neither the device nor the time.
    const Json object = {{"result", row.result}, {"ic_type", row.icType}, {"release", row.release},
                         {"crc32", row.crc32},   {"backup", row.backup},  {"error", row.error}};
    return kRowRecord + JsonLine(object);
}

std::optional<BenchRow> ReadRowRecord(const std::string& line) {
    // rfind at position 0 is a prefix test: the line must begin with the mark followed by "row ".
    if (line.rfind(kRowRecord, 0) != 0) return std::nullopt;
    // Parsing without exceptions gives a discarded value on bad JSON, and that is no object, so
    // the line yields nothing.
    const Json object = Json::parse(line.substr(kRowRecord.size()), nullptr, false);
    if (!object.is_object()) return std::nullopt;
    BenchRow row;
    const auto text = [&](const char* key) {
        return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : std::string();
    };
    // A missing or non-string key gives an empty string, so a record without "result" leaves
    // result empty rather than "failed".
    row.result = text("result");
    row.icType = text("ic_type");
    row.release = text("release");
    row.crc32 = text("crc32");
    row.backup = text("backup");
    row.error = text("error");
    return row;
}

std::string ProgressRecord(const std::string& text) { return kProgressRecord + text; }

std::optional<std::string> ReadProgressRecord(const std::string& line) {
    if (line.rfind(kProgressRecord, 0) != 0) return std::nullopt;
    return line.substr(kProgressRecord.size());
}

}  // namespace vnxcam
