/*
 * Parses the dump text given to --from into blocks of an address and up to 16 bytes, one per line,
 * and checks that each block fits the target space. ParseDumpInput splits the text into lines,
 * skips comments, and lets ParseLine read each line with LineReader. It then adds the file name
 * and line number to any error. ReadDumpInput loads the file, rejects empty input, and applies
 * CheckFits to each block.
 */
#include "cli/files/dump_input.h"

#include <cstdio>

#include "cli/files/input_error.h"
#include "cli/files/input_file.h"
#include "cli/files/numbers.h"

namespace vnxcam {
namespace {

constexpr std::size_t kMostBytesPerLine = 16;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// A colon ends a word too, so "3100:" yields the address 3100 before the colon is skipped.
bool EndsWord(char c) { return IsBlank(c) || c == ',' || c == ':'; }

class LineReader {
public:
    LineReader(std::string_view line) : m_line(line) {}

    void SkipBlanks() {
        while (m_pos < m_line.size() && IsBlank(m_line[m_pos])) ++m_pos;
    }
    bool AtEnd() const { return m_pos >= m_line.size(); }
    // The caller must check AtEnd first.
    char Peek() const { return m_line[m_pos]; }
    void Skip() { ++m_pos; }
    std::string_view Word() {
        const std::size_t start = m_pos;
        while (m_pos < m_line.size() && !EndsWord(m_line[m_pos])) ++m_pos;
        return m_line.substr(start, m_pos - start);
    }

private:
    std::string_view m_line;
    std::size_t m_pos = 0;
};

Block ParseLine(std::string_view line) {
    LineReader reader(line);
    reader.SkipBlanks();
    Block block;
    const std::string_view address = reader.Word();
    if (address.empty()) throw InputError("a line must begin with an address");
    block.address = HexArgument("address", address, 0xFFFF);
    reader.SkipBlanks();
    // At most one colon may follow the address; a second one reaches the empty-word error below as
    // "unexpected ':'".
    if (!reader.AtEnd() && reader.Peek() == ':') reader.Skip();
    bool commaAllowed = false;
    for (reader.SkipBlanks(); !reader.AtEnd(); reader.SkipBlanks()) {
        if (reader.Peek() == ',') {
            // A comma must follow a byte, so "01,,02" and a leading comma fail, while a trailing
            // comma is accepted because the loop ends after it.
            if (!commaAllowed) throw InputError("a comma without a byte before it");
            commaAllowed = false;
            reader.Skip();
            continue;
        }
        const std::string_view word = reader.Word();
        if (word.empty()) throw InputError("unexpected '" + std::string(1, reader.Peek()) + "'");
        // Checked before the next byte is parsed, so the seventeenth byte fails whatever it holds.
        if (block.bytes.size() == kMostBytesPerLine) throw InputError("more than 16 bytes on one line");
        block.bytes.push_back(static_cast<std::uint8_t>(HexArgument("byte", word, 0xFF)));
        commaAllowed = true;
    }
    if (block.bytes.empty()) throw InputError("a line without bytes");
    return block;
}

bool IsComment(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    // A line that is empty or only blanks counts as a comment as well.
    return first == std::string_view::npos || line[first] == '#' || line[first] == ';';
}

}  // namespace

std::vector<Block> ParseDumpInput(const std::string& name, std::string_view text) {
    std::vector<Block> blocks;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Line numbers start at 1 and count comment lines too, so errors name the line as it
        // stands in the file.
        ++number;
        // CRLF line ends lose their carriage return here.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (IsComment(line)) continue;
        try {
            blocks.push_back(ParseLine(line));
            blocks.back().line = number;
        } catch (const InputError& error) {
            throw InputError(name + ":" + std::to_string(number) + ": " + error.what());
        }
    }
    return blocks;
}

std::string RegisterText(std::uint32_t value, std::uint32_t lastRegister) {
    char text[16];
    // Spaces up to 0xFF get two digits, larger ones four: 0x10 prints "10" or "0010".
    std::snprintf(text, sizeof text, "%0*X", lastRegister > 0xFF ? 4 : 2, static_cast<unsigned>(value));
    return text;
}

void CheckFits(std::uint32_t lastRegister, const Block& block, const std::string& where) {
    // ParseLine never yields an empty block, so the minus one cannot wrap. For example, with
    // lastRegister 0xFF, five bytes from 0xFC end at 0x100 and are rejected.
    const std::uint32_t last = block.address + static_cast<std::uint32_t>(block.bytes.size()) - 1;
    if (last > lastRegister)
        throw InputError(where + std::to_string(block.bytes.size()) + " bytes from " +
                         RegisterText(block.address, lastRegister) + " run past the last register, " +
                         RegisterText(lastRegister, lastRegister));
}

std::vector<Block> ReadDumpInput(std::uint32_t lastRegister, const std::string& from, Io& io) {
    std::string problem;
    const auto text = ReadInput(from, io, problem);
    if (!text) throw InputError(problem);
    std::vector<Block> blocks = ParseDumpInput(from, WithoutByteOrderMark(*text));
    if (blocks.empty()) throw InputError(from + ": holds no bytes");
    // Each block's own line number is used in its message.
    for (const Block& block : blocks) CheckFits(lastRegister, block, from + ":" + std::to_string(block.line) + ": ");
    return blocks;
}

}  // namespace vnxcam
