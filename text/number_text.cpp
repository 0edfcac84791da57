// The field conversions, written out so that a 64-bit host gives the same
// results as the 32-bit strtoul and atol of the program's target.
#include <cstdint>
#include <limits>

#include "text/char_class.h"
#include "text/dump_text.h"

namespace {

struct SignedStart {
    bool negative = false;
    std::size_t pos = 0;  // first character after the white space and the sign
};

SignedStart SkipSpaceAndSign(std::string_view text) {
    SignedStart start;
    while (start.pos < text.size() && char_class::IsSpace(text[start.pos])) ++start.pos;
    if (start.pos < text.size() && (text[start.pos] == '+' || text[start.pos] == '-')) {
        start.negative = text[start.pos] == '-';
        ++start.pos;
    }
    return start;
}

bool HasHexPrefix(std::string_view text, std::size_t pos) {
    return pos + 2 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
           char_class::HexValue(text[pos + 2]) != char_class::kNotDigit;
}

}  // namespace

std::uint32_t ParseHexNumber(std::string_view text) {
    SignedStart start = SkipSpaceAndSign(text);
    std::size_t pos = start.pos;
    if (HasHexPrefix(text, pos)) pos += 2;
    std::uint64_t value = 0;
    bool overflow = false;
    for (std::uint8_t digit; pos < text.size() && (digit = char_class::HexValue(text[pos])) != char_class::kNotDigit;
         ++pos) {
        value = value * 16 + digit;
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            overflow = true;
            value = std::numeric_limits<std::uint32_t>::max();
        }
    }
    if (overflow) return std::numeric_limits<std::uint32_t>::max();
    const auto magnitude = static_cast<std::uint32_t>(value);
    return start.negative ? 0u - magnitude : magnitude;
}

std::int32_t ParseDecimalNumber(std::string_view text) {
    SignedStart start = SkipSpaceAndSign(text);
    // The magnitude is capped one past the largest positive value, which is
    // exactly the size of the most negative one.
    constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (std::size_t pos = start.pos; pos < text.size() && char_class::IsDecimalDigit(text[pos]); ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > kCap) magnitude = kCap;
    }
    if (start.negative) return static_cast<std::int32_t>(-magnitude);
    return magnitude >= kCap ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(magnitude);
}
