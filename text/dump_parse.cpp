/*
 * Reads bytes back from dump text by scanning for runs of hexadecimal digits, each run being one
 * token; tokens 0, 17, 34 and so on are dropped as line addresses. Each run builds up in 32 bits
 * and only its low byte is kept, so "1FA" read as a byte gives 0xFA.
 */
#include <algorithm>

#include "text/char_class.h"
#include "text/dump_text.h"

namespace {

// Every 17th token is a line's address: one address and 16 bytes per line.
constexpr std::uint32_t kTokensPerLine = 17;

}  // namespace

ParsedDump ParseDumpText(std::string_view text, std::int32_t max) {
    ParsedDump parsed;
    if (text.empty()) return parsed;
    parsed.hasAddress = true;
    parsed.address = ParseHexNumber(text);
    if (max <= 0) return parsed;

    const std::size_t limit = static_cast<std::size_t>(max);
    std::uint32_t tokenNumber = 0;
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (true) {
        while (pos < size && char_class::HexValue(text[pos]) == char_class::kNotDigit) ++pos;
        if (pos == size) break;
        std::uint32_t value = 0;
        for (std::uint8_t digit; pos < size && (digit = char_class::HexValue(text[pos])) != char_class::kNotDigit;
             ++pos)
            value = value * 16 + digit;
        if (tokenNumber % kTokensPerLine != 0) {
            // Stops once max bytes are held, so later tokens are never read.
            if (parsed.bytes.size() == limit) break;
            if (parsed.bytes.empty()) parsed.bytes.reserve(std::min(limit, size / 2 + 1));
            parsed.bytes.push_back(static_cast<std::uint8_t>(value));
        }
        ++tokenNumber;
    }
    return parsed;
}
