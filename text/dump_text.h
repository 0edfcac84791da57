// Dump text: the hexadecimal text form of device bytes in the Context box,
// and the two number conversions that turn field text into device values.
//
// Dump text is one line per 16 bytes, each headed by the address of its first
// byte: "001F:   5A, \r\n". The conversions follow the 32-bit rules of the
// program's target (strtoul and atol with a 32-bit long) on every host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The dump text of count bytes starting at device address baseAddress; the
// empty text when count is 0 or less.
std::string FormatDumpText(const std::uint8_t* bytes, std::uint32_t baseAddress, std::int32_t count);

// The room FormatDumpText asks of its string for count bytes: the longest
// lines it can write, computed in 64 bits. Room beyond maxSize (the string's
// max_size(), always below SIZE_MAX) is asked as maxSize + 1, so that the
// string's own check raises std::length_error where a wrapped size would
// have been granted.
std::size_t DumpTextReserve(std::int32_t count, std::size_t maxSize);

struct ParsedDump {
    bool hasAddress = false;  // exactly when the text is not empty
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

// Reads an address and at most max bytes back from any text. The address is
// ParseHexNumber of the whole text; the bytes are the hexadecimal tokens with
// every 17th token (0, 17, 34, ...) skipped as a line address.
ParsedDump ParseDumpText(std::string_view text, std::int32_t max);

std::uint32_t ParseHexNumber(std::string_view text);     // strtoul rules, base 16, 32-bit result
std::int32_t ParseDecimalNumber(std::string_view text);  // atol rules, 32-bit result
